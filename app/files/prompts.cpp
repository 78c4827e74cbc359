/*
 * Asks the user for voice files and acts on the answer. ChooseVoiceFile records the picked file in
 * the session and reads its information, SaveResultAs moves a job's NONAME output to the name the
 * user gives, and DeleteFiles removes files one after another. Saving goes through MoveFile, which
 * renames or, across file systems, copies. The three prompts need a running ui::Application and
 * give up at once without one.
 */
#include "app/files/prompts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/files/voice_dialog.h"
#include "app/helpers.h"
#include "platform/output_file.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/text.h"
#include "ui/window.h"

namespace varkel::app {
namespace {

constexpr std::size_t kNameMax = 79;
constexpr std::size_t kMoveBlock = 2048;

char KindLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Null for a letter other than V, Z or W. The loops over those three letters may dereference the
// result directly; a caller with a letter from elsewhere must test it.
std::string* NameOfKind(CurrentChoice& choice, char kind) {
  switch (kind) {
    case 'V': return &choice.VocName;
    case 'Z': return &choice.ZvdName;
    case 'W': return &choice.WavName;
    default: return nullptr;
  }
}

bool* FlagOfKind(CurrentChoice& choice, char kind) {
  switch (kind) {
    case 'V': return &choice.VocChosen;
    case 'Z': return &choice.ZvdChosen;
    case 'W': return &choice.WavChosen;
    default: return nullptr;
  }
}

// The warning and confirmation boxes: 40 x 11, a text, OK (default) and
// Cancel. Cancel comes first and holds the focus, so Enter alone never
// overwrites or deletes.
int AskBox(const char* title, std::string text) {
  ui::Dialog box(ui::Rect(0, 0, 40, 11), title);
  box.options |= ui::ofCentered;
  box.Insert(new ui::StaticText(ui::Rect(1, 1, 39, 7), std::move(text)));
  box.Insert(new ui::Button(ui::Rect(22, 8, 32, 10), "~C~ancel", ui::cmCancel, ui::bfNormal));
  box.Insert(new ui::Button(ui::Rect(6, 8, 16, 10), "~O~K", ui::cmOK, ui::bfDefault));
  return ui::Application::Current()->GetDesktop()->ExecView(&box);
}

// Depends on the current directory at the moment of the call. If the path cannot be made absolute
// it comes back unchanged.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

}  // namespace

// Keeps the directory as it is and puts only the name in capitals: "/tmp/song.wav" with "VOC"
// gives "/tmp/SONG.VOC".
std::string SaveProposal(std::string_view source, std::string_view extension) {
  const std::size_t start = NameStart(source);
  const auto dot = ExtensionDot(source);
  std::string name(source.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
  return std::string(source.substr(0, start)) + UpperStr(name + "." + std::string(extension));
}

// Choosing "old.zvd" makes the next wildcard "*.zvd"; a name without an extension keeps the
// current one.
std::string NextDeleteWildcard(std::string_view chosen, std::string_view current) {
  const auto dot = ExtensionDot(chosen);
  if (dot == std::string_view::npos) return std::string(current);
  return "*." + std::string(chosen.substr(dot + 1));
}

// On failure the result names the file concerned, source or destination, for the caller's message.
MoveResult MoveFile(std::string_view source, std::string_view destination, bool force_copy) {
  std::error_code ec;
  File in = File::OpenRead(source, ec);
  if (ec) return {false, std::string(source), ec};
  const std::string to = CreationPath(destination);
  // Nothing to do for a file moved onto itself; going on to copy and unlink could destroy it.
  if (IsSameFile(in, destination)) return {};
  struct stat st;
  if (::fstat(in.Fd(), &st) != 0) return {false, in.Path(), std::error_code(errno, std::generic_category())};
  // A moved file keeps its own permission bits, also when it is copied.
  OutputFile out = OutputFile::Create(destination, ec);
  if (ec) return {false, to, ec};
  // The mask drops the file type bits, so a mode of 0100644 becomes 0644.
  out.SetMode(st.st_mode & 07777);
  if (!force_copy) {
    if (::rename(in.Path().c_str(), out.TargetPath().c_str()) == 0) return {};
    // EXDEV means the two paths lie on different file systems, where rename cannot work. Only that
    // error leads on to the copy.
    if (errno != EXDEV) return {false, to, std::error_code(errno, std::generic_category())};
  }
  char buf[kMoveBlock];
  for (;;) {
    const std::size_t n = in.Read(buf, sizeof buf, ec);
    if (ec) return {false, in.Path(), ec};
    if (n == 0) break;  // a short block was the last one, an empty read ends an exact multiple
    if (!out.Handle().Write(buf, n, ec)) return {false, to, ec};
  }
  // The source is removed only after the copy is committed, so an error before that point leaves
  // the original in place.
  if (!out.Commit(ec)) return {false, to, ec};
  if (::unlink(in.Path().c_str()) != 0) return {false, in.Path(), std::error_code(errno, std::generic_category())};
  return {};
}

std::uint16_t ChooseVoiceFile(Session& session, std::string_view mask, bool with_volume) {
  auto* app = ui::Application::Current();
  // The kind letter is read from the third character, so a shorter mask is refused. "*.VOC" gives
  // the title "VOC-File" and the kind V.
  if (app == nullptr || mask.size() < 3) return ui::cmCancel;
  const std::string title = std::string(mask.substr(2, 3)) + "-File";
  const char kind = KindLetter(mask[2]);
  CurrentChoice& choice = session.Choice;

  VoiceFileDialog dialog(mask, title, "~N~ame",
                         static_cast<std::uint16_t>(ui::fdOKButton | (with_volume ? fdVolume : 0)),
                         kFileHistory, session.Settings.Volume);
  const auto command = static_cast<std::uint16_t>(app->GetDesktop()->ExecView(&dialog));
  // Cancelling clears the other two kinds but leaves the name and flag of this kind as they were.
  if (command == ui::cmCancel) {
    for (char other : {'V', 'Z', 'W'}) {
      if (other == kind) continue;
      *FlagOfKind(choice, other) = false;
      NameOfKind(choice, other)->clear();
    }
    return command;
  }
  const std::string name = dialog.FileName();
  // Without the control the dialog has no volume the user could have set, so the setting is left
  // alone.
  if (with_volume) session.Settings.Volume = dialog.Volume();
  for (char k : {'V', 'Z', 'W'}) {
    *FlagOfKind(choice, k) = k == kind;
    *NameOfKind(choice, k) = k == kind ? name : std::string();
  }
  switch (kind) {
    case 'V': session.Voc = ReadVocInfo(name); break;
    case 'Z': session.Zvd = ReadZvdInfo(name); break;
    case 'W': session.Wav = ReadWavInfo(name); break;
    default: break;
  }
  return command;
}

// The source may be a view of a name in the session's own choice. It must not be read after that
// name is replaced below, which is why the proposal is built first.
void SaveResultAs(Session& session, std::string_view source, std::string_view extension) {
  auto* app = ui::Application::Current();
  if (app == nullptr || extension.empty()) return;
  const std::string output_name = "NONAME." + std::string(extension);
  // No output file means the job produced nothing to save, so the user is not asked.
  if (!FileExists(output_name)) return;
  // Resolved now: the dialog follows the user into other directories.
  const std::string output = Absolute(ResolvePath(output_name).value_or(output_name));
  const std::string ext(extension);
  const char kind = KindLetter(ext[0]);

  // The input line holds 79 characters, and a cut path names another
  // place: a longer proposal is the name alone, beside the output.
  std::string proposal = SaveProposal(source, ext);
  if (TextLength(proposal) > kNameMax) proposal = NameExt(proposal);
  VoiceFileDialog dialog(ui::CutText(proposal, kNameMax), "Save " + ext + "-File as",
                         "~N~ame", ui::fdOKButton, kFileHistory, 0);
  if (app->GetDesktop()->ExecView(&dialog) == ui::cmCancel) return;
  const std::string chosen = dialog.FileName();
  if (chosen.empty() || IsDirectory(chosen)) {
    ErrorBox(" " + (chosen.empty() ? std::string("(no name)") : chosen) +
             " is a directory.\r Choose a file name; the result stays in " + NameExt(output) + ".");
    return;
  }
  if (std::string* name = NameOfKind(session.Choice, kind)) *name = chosen;
  {
    // The block ends the life of this File before MoveFile opens the output for itself.
    std::error_code ec;
    const File result = File::OpenRead(output, ec);
    if (!ec && IsSameFile(result, chosen)) return;  // already under that name
  }
  if (ResolvePath(chosen)) {
    const std::string text = "\r\x03" + NameExt(chosen) + " already exists! \r\r\x03 Overwrite this file ? ";
    if (AskBox(" WARNING ! ", text) != ui::cmOK) return;
  }
  const MoveResult moved = MoveFile(output, chosen);
  if (!moved.ok)
    ErrorBox(" Cannot save as " + chosen + ":\r " + NameExt(moved.file) + ": " + ErrorText(moved.ec) +
             "\r The result stays in " + output + ".");
}

// Returns to the dialog after each file, deleted or refused, and ends only when the dialog is
// cancelled; hence the result is cmCancel on every path.
std::uint16_t DeleteFiles(Session&, std::string_view mask) {
  auto* app = ui::Application::Current();
  if (app == nullptr) return ui::cmCancel;
  std::string wildcard = ui::CutText(mask, kNameMax);
  for (;;) {
    std::string chosen;
    {
      // The inner block destroys the dialog before the confirmation box opens.
      VoiceFileDialog dialog(wildcard, "Delete a File", "~N~ame", ui::fdOKButton, kFileHistory, 0);
      if (app->GetDesktop()->ExecView(&dialog) == ui::cmCancel) return ui::cmCancel;
      chosen = dialog.FileName();
    }
    // Set before the confirmation, so that a refusal also returns to a list of the same kind of
    // file.
    wildcard = NextDeleteWildcard(chosen, wildcard);
    const std::string text = "\r\x03 You selected: " + NameExt(chosen) + "\r\r\x03 Delete this file ? ";
    if (AskBox(" Confirmation! ", text) != ui::cmOK) continue;
    std::error_code ec;
    if (!RemoveFile(chosen, ec)) ErrorBox(" Cannot delete " + chosen + ":\r " + ErrorText(ec));
  }
}

}  // namespace varkel::app
