#pragma once

// The scene list on paper: every row of the table with its columns' text,
// under a heading, as many pages as it takes.

#include <QString>

class QAbstractItemModel;
class QPagedPaintDevice;
class QWidget;

// Lays the model's rows out on the device's pages; false when the device
// could not be painted on (a printer that failed to open, say).
bool PrintSceneTable(const QAbstractItemModel& model, QPagedPaintDevice& device, const QString& title);

// The print dialog, then the table on the printer the operator chose.
void PrintSceneTableWithDialog(const QAbstractItemModel& model, const QString& title, QWidget* parent);
