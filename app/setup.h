// The settings at start and in the setup dialog.
#pragma once

#include <memory>
#include <system_error>

#include "app/session.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace varkel::app {

// The setup dialog and the controls that hold the record's values.
struct SetupDialog {
  std::unique_ptr<ui::Dialog> dialog;
  ui::RadioButtons* port = nullptr;
  ui::RadioButtons* irq = nullptr;
  ui::RadioButtons* format = nullptr;
  ui::RadioButtons* device = nullptr;
  ui::RadioButtons* saver = nullptr;
  ui::ScrollBar* hiFilter = nullptr;
  ui::ScrollBar* pcClock = nullptr;
};

// Builds the dialog, or nothing when the framework refuses it.
std::unique_ptr<SetupDialog> MakeSetupDialog();

// Runs the setup dialog on session.Settings; on OK the record is coupled
// (port NONE with IRQ NONE, CoupleNone) and written to session.ConfigPath. Returns the
// command that ended the dialog (cancel 11). saved, when given, tells
// whether the file was written.
int RunSetup(Session& session, bool* saved = nullptr);

// Writes session.Settings to session.ConfigPath. A failure is shown in an
// error box with the file's name and the reason; the settings stay in
// memory either way; report false leaves out the box.
bool SaveConfig(Session& session, bool report = true);

// At start, before the main screen: writes the two console lines, reads
// the configuration, or on a first start shows the message and the setup
// dialog on a plain screen of its own and creates the file.
void LoadConfig(Session& session);

// The test file of the speaker test: "varkel.voc" in the current folder,
// else in the data folder; the bare name when neither has it.
std::string SpeakerTestFile();

}  // namespace varkel::app
