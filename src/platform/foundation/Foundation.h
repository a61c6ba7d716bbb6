#pragma once
// The platform object layer our ported code stands on. Include this header.
//
// Object model
// - Values are heap objects with an intrusive, atomic reference count
//   (PlBase). Code holds them through handles: PlObject for any value (the
//   generic object reference) and the typed handles PlString, PlNumber,
//   PlData, PlDate, PlArray and PlDictionary. Copying a handle shares the
//   object; the last handle to go frees it. Classes ported from the platform
//   derive from PlBase, are made with PlMake and held by PlRef<T> (or in a
//   PlObject); isKindOf<T>() and as<T>() are the runtime class checks.
// - Ownership follows the platform's: a container holds references to its
//   elements, so a dictionary edited through one owner is edited for all.
//   copy() gives an immutable copy, mutableCopy() a mutable shallow one,
//   deepMutableCopy() containers mutable and independent at every level.
//   Reference cycles are never freed (as on the platform); writers and deep
//   walks refuse structures nested deeper than 512 levels instead of looping.
// - Mutability is a property of the object, as on the platform: the
//   "mutable…" factories and mutable copies can be edited; an edit of an
//   immutable object is refused and logged (the platform would raise).
// - Null safety: a nil handle answers every call with a neutral result
//   (0, false, empty text, nil), like a message to nil; typed getters answer
//   nil for a value of another kind; index errors answer nil with a log line.
//   Nothing in this layer throws or crashes on a missing key or bad input.
// - Threads: values are not thread-safe; change one object on one thread at a
//   time (show data on the main thread). Handing a value to another thread is
//   safe. The notification centres and user defaults are thread-safe.
// - Text is UTF-8 inside; lengths and ranges count UTF-16 units as the
//   platform's do.
//
// What is where
// - PlObject.h and the value headers: values. PlFormat.h: "%@" formats.
// - PlPropertyList.h: binary, XML and old-style property lists; PlGeometry.h:
//   "{x, y}" text of points, sizes and rectangles.
// - PlUserDefaults.h; PlNotificationCenter.h; PlNotificationQueue.h (to the main thread);
//   PlDistributedNotificationCenter.h.
// - PlFolders.h: the application's folders; PlBundle.h: resources by name.
// - PlFileIO.h: bounded reads and atomic writes; PlLog.h: the layer's log hook.

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlCharacterSet.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlFormat.h"
#include "platform/foundation/PlGeometry.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlNotificationQueue.h"
#include "platform/foundation/PlObject.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUserDefaults.h"
