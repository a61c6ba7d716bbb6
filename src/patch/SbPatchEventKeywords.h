/*
 * Numbers the words that patch events carry, so that handlers can compare and switch on them. The
 * enums are unscoped and their ranges overlap: 6 is both kPlus and kEventStore, and 50 is both kOn
 * and kEventChange. A number therefore has a meaning only beside its source: keywords go with
 * GetKey and KeyItem, constants with ToConstant, events with GetEventID.
 */
#pragma once

#include <cstdint>

// The keywords, constants and events of the event language that patch
// commands use.
namespace patchkw {
// These values are matched against numbers inside incoming messages, so a renumbered entry would
// no longer recognise its command.
enum : uint16_t {
    kTo = 1,
    kBy = 2,
    kAt = 3,
    kPlus = 6,
    kMinus = 7,
    kThru = 8,
    kX = 10,
    kY = 11,
    kZ = 12,
    kPan = 102,
    kTilt = 103,
    kChannel = 122,
    kUniverse = 142,
    kDimmerCurve = 186,
    kDisplayFilter = 192,
    kPreheat = 208,
    k3DLocation = 215,
    kCableVector = 216,
    kDownVector = 217,
    k2DLocation = 218,
    kFocus = 232,
    kSpeed = 240,
    kOrientation = 254,
    kDirection = 269,
    kSwap = 277,
    kLocation = 278,
    kLayer = 280,
    kDimmer = 281,
    kPort = 282,
    kDialog = 287,
    kManufacturer = 289,
    kFixture = 290,
    kOption = 291,
    kAddressOffset = 292,
    kPlacementOffsetX = 295,
    kProperties = 305,
    kQuickPatch = 313,
    kReverse = 339,
    kNode = 523,
};

// Constants.
enum : uint16_t {
    kDirectionSmallestX = 22,
    kDirectionLargestX = 23,
    kDirectionLargestY = 24,
    kDirectionSmallestY = 25,
    kSpeedNormal = 38,
    kSpeedMedium = 39,
    kSpeedSlow = 40,
    kSpeedSlowest = 41,
    kLayer2D = 46,
    kLayer3D = 47,
    kOn = 50,
    kOff = 51,
    kAll = 63,
};

// Events.
enum : uint16_t {
    kEventSet = 4,
    kEventStore = 6,
    kEventDelete = 11,
    kEventMap = 19,
    kEventStart = 20,
    kEventCancel = 26,
    kEventClear = 30,
    kEventBeginEditing = 38,
    kEventEndEditing = 39,
    kEventCancelEditing = 40,
    kEventChange = 50,
    kEventCopy = 64,
    kEventMove = 65,
    kEventCommit = 71,
    kEventAlign = 72,
};
} // namespace patchkw
