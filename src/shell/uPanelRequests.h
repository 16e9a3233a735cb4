#pragma once

class QWidget;

// The main window's answers to what a panel asks of it: the create-item
// dialog for its folder and the properties of the disk it shows.
namespace shell {

class TPanelSlot;

// Asks what to create in Panel's folder, preselecting Kind (a New-menu
// kind); afterwards opens the new item in the editor or with its program
// when the user chose so, refreshes Opposite when it shows the same folder
// and gives the panel's list the focus back. A panel that searches does
// nothing; one whose location takes no new item says so.
void CreateItemInPanel(QWidget *Owner, TPanelSlot *Panel, TPanelSlot *Opposite, int Kind);
// The disk properties of the file system that holds Panel's folder; a
// location outside the file systems beeps.
void ShowDiskProperties(QWidget *Owner, const TPanelSlot *Panel);

} // namespace shell
