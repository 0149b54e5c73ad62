// The Tools pop-up against a simulated meter on a pseudo-terminal: the live
// link status window, capturing the raw bytes of a run (and a disk that
// fills under it), and the serial devices window with Listen and Use as.

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/commands/command_ids.h"
#include "app/devices/link_status_window.h"
#include "app/devices/serial_devices_dlg.h"
#include "capture/capture_reader.h"
#include "gui_fixture.h"
#include "pty_meter.h"
#include "run/ids.h"
#include "sim/meter_words.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace ql::test_support {
namespace {

namespace fs = std::filesystem;

// ToolsTest gives each test a PtyMeter built from `words`, with COM2 pointed at its slave side and
// a timer that makes the meter send. A test that needs another meter replaces `meter` and points
// COM2 at it again itself.
class ToolsTest : public GuiTest {
 protected:
  // The base fixture comes first. The meter must be usable before its slave path is stored as
  // COM2. The sender is started last, so sending begins only once the settings point at the meter.
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(meter->ok());
    Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter->SlavePath()));
    Setting(QStringLiteral("Sampling Time/Current"), 10);
    // The lambda captures `this` and reads `meter` at each timeout, so after a test swaps in a new
    // PtyMeter the same timer sends from the new one.
    QObject::connect(&sender, &QTimer::timeout, [this] { meter->Send(); });
    sender.start(100);
  }
  // ASSERT_TRUE inside this void helper returns only from the helper, and the calling test then
  // goes on. That holds unless the test itself checks for a fatal failure.
  void StartRun() {
    Start();
    Trigger(cmd::kRunStart);
    ASSERT_TRUE(Recording());
  }
  // Pause is offered only while a run records.
  bool Recording() const { return Enabled(cmd::kRunPause) && !Enabled(cmd::kRunStart); }
  // The window is looked up by object name among the frame's children. The result is null when the
  // command made none, and each caller asserts it is not null.
  LinkStatusWindow* OpenLinkStatus() {
    Trigger(frame_cmd::kLinkStatus);
    return frame->findChild<LinkStatusWindow*>(QStringLiteral("linkStatus"));
  }
  // The counter is shown as text and converted here. Text that is not a number converts to 0.
  std::uint64_t Received(const LinkStatusWindow& status) const {
    return status.Value("received").toULongLong();
  }
  // Builds a file path inside the test's temporary directory `dir`.
  std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

  // Members are built in declaration order, so `words` must stay declared before `meter`, which is
  // made from it.
  std::vector<std::string> words{"--reading", "DC 12.34 V"};
  std::unique_ptr<PtyMeter> meter = std::make_unique<PtyMeter>(words);
  // Declared after `meter`, the timer is destroyed before it, so no timeout can reach a meter that
  // is already gone.
  QTimer sender;
};

// Three counted frames are the least the test waits for. From them, the received byte count must
// be at least 14 × 3 and at most what the meter wrote.
TEST_F(ToolsTest, LinkStatusShowsTheLinksCountersLive) {
  StartRun();
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  ASSERT_TRUE(WaitFor([&] { return status->Value("frames").toInt() >= 3; }));
  EXPECT_GE(Received(*status), 14 * 3u);
  EXPECT_LE(Received(*status), meter->Sent()) << "no more than came over the line";
  EXPECT_EQ(status->Value("skipped"), QStringLiteral("0"));
  EXPECT_TRUE(status->Value("last-frame").endsWith(QLatin1Char('s'))) << status->Value("last-frame").toStdString();
  // A pseudo-terminal has no modem lines.
  for (const char* input : {"cd", "dsr", "cts"}) EXPECT_EQ(status->Value(input), QStringLiteral("n/a"));
  auto* port = status->findChild<QLabel*>(QStringLiteral("linkStatus_port"));
  ASSERT_NE(port, nullptr);
  // The port label reads the port name, one space, then the device path, e.g. "COM2 " followed by
  // the pty slave path.
  EXPECT_EQ(port->text(), QStringLiteral("COM2 ") + QString::fromStdString(meter->SlavePath()));

  // The same window comes back; it follows the ticks, and goes with its
  // measuring window.
  Trigger(frame_cmd::kLinkStatus);
  // The second trigger must bring back the existing window rather than add a child.
  EXPECT_EQ(frame->findChildren<LinkStatusWindow*>().size(), 1);
  sender.stop();
  // With the sender stopped no frame arrives, so the last-frame age keeps growing. chopped(1)
  // drops the trailing 's' before parsing, e.g. "0.7s" gives 0.7, which passes.
  ASSERT_TRUE(WaitFor([&] { return status->Value("last-frame").chopped(1).toDouble() >= 0.5; }));
  meter->Unplug();
  ASSERT_TRUE(WaitFor([&] { return port->text().endsWith(QStringLiteral("(lost)")); }));
  // QPointer turns null when its object is deleted. Deleting the measuring window must take the
  // status window with it, and clearing `window` keeps later code from using the freed pointer.
  QPointer<LinkStatusWindow> watched(status);
  delete window;
  window = nullptr;
  EXPECT_TRUE(watched.isNull());
}

// Captures part of a running run, then checks that the file holds exactly the bytes the link
// received meanwhile. A second capture is then ended by stopping the run.
TEST_F(ToolsTest, CaptureRawBytesKeepsWhatTheLinkReadsWhileTheRunGoesOn) {
  Start();
  EXPECT_FALSE(Enabled(frame_cmd::kCaptureRaw)) << "no run";
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(Enabled(frame_cmd::kCaptureRaw));
  // The link reads on the window's ticks, and the status window shows its
  // counts at the end of each: between ticks they are the link's own.
  const LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  const std::string path = Path("run.qlcap");
  // The answer is queued before the trigger, so the save dialog opened by the capture command
  // takes this path.
  dialogs.fileAnswers.push_back(QString::fromStdString(path));
  Trigger(frame_cmd::kCaptureRaw);
  ASSERT_TRUE(frame->Capturing());
  EXPECT_TRUE(frame->Action(frame_cmd::kCaptureRaw)->isChecked());
  EXPECT_EQ(dialogs.fileDialogs.back().defaultExtension, "qlcap");
  EXPECT_EQ(dialogs.fileDialogs.back().title, "Capture Raw Bytes");
  EXPECT_NE(dialogs.fileDialogs.back().initialPath.find("/capture-"), std::string::npos)
      << "a dated name";
  // The bytes read while capturing are taken as the difference of the link's received counter from
  // here to the end of the capture.
  const std::uint64_t before = Received(*status);
  const int lines = window->Form().ListCount();
  // Waiting for three new list lines makes sure frames were read while the capture was on.
  ASSERT_TRUE(WaitFor([&] { return window->Form().ListCount() >= lines + 3; }));
  Trigger(frame_cmd::kCaptureRaw);  // ends it
  EXPECT_FALSE(frame->Capturing());
  EXPECT_FALSE(frame->Action(frame_cmd::kCaptureRaw)->isChecked());
  const std::uint64_t during = Received(*status) - before;
  EXPECT_TRUE(Recording()) << "the run goes on";

  // The file is written off the GUI thread, at least once a second.
  std::string bytes;
  // Each poll re-reads the whole file and clears `bytes` first, so earlier partial reads never add
  // up. It joins the bytes of every read record and succeeds only when the total equals `during`.
  // A file that cannot be read yet returns false, and the wait goes on.
  const auto captured = [&] {
    Capture capture;
    bytes.clear();
    if (!ReadCaptureFile(path, capture).ok()) return false;
    for (const CaptureRead& read : capture.reads) {
      const auto piece = capture.Bytes(read);
      bytes.append(piece.begin(), piece.end());
    }
    return bytes.size() == during;
  };
  ASSERT_TRUE(WaitFor(captured)) << bytes.size() << " of " << during;
  // The frame the meter sends for its reading must be among the captured bytes.
  EXPECT_NE(bytes.find(*FrameFor("DC 12.34 V")), std::string::npos);

  // A capture ends with its run.
  dialogs.fileAnswers.push_back(QString::fromStdString(Path("second.qlcap")));
  Trigger(frame_cmd::kCaptureRaw);
  ASSERT_TRUE(frame->Capturing());
  Trigger(cmd::kRunStop);
  // Ending the capture with the run is waited for rather than checked at once.
  ASSERT_TRUE(WaitFor([&] { return !frame->Capturing(); }));
  EXPECT_FALSE(Enabled(frame_cmd::kCaptureRaw));
  // Neither capture may have raised a message.
  EXPECT_TRUE(dialogs.messages.empty());
}

// A small tmpfs is mounted over a directory and nearly filled, so the capture soon runs out of
// space. Without the right to mount, the test is skipped.
TEST_F(ToolsTest, CaptureOnAFullDiskIsToldOnceAndTheRunGoesOn) {
  const fs::path small = Path("small");
  fs::create_directory(small);
  TmpfsMount mount;
  if (!mount.Mount(small.string(), 64)) GTEST_SKIP() << "needs the right to mount a tmpfs";
  std::ofstream(small / "filler", std::ios::binary) << std::string(60 * 1024, 'f');
  // The new `words` are set before the new meter is made from them, and assigning `meter` destroys
  // the old one. COM2 must then be pointed at the new slave path, and restarting the timer at 20
  // ms makes it send faster.
  words = {"--reading", "DC 12.34 V", "--noise", "10"};
  meter = std::make_unique<PtyMeter>(words);
  ASSERT_TRUE(meter->ok());
  Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter->SlavePath()));
  sender.start(20);
  StartRun();
  dialogs.fileAnswers.push_back(QString::fromStdString((small / "run.qlcap").string()));
  Trigger(frame_cmd::kCaptureRaw);
  ASSERT_TRUE(frame->Capturing());
  // The full disk must show up as exactly one message. The capture ends, the pane shows the
  // reason, and the list keeps growing.
  ASSERT_TRUE(WaitFor([&] { return !dialogs.messages.empty(); }, 15000));
  EXPECT_FALSE(frame->Capturing());
  EXPECT_EQ(dialogs.messages.front().text, QStringLiteral("Capture stopped"));
  EXPECT_TRUE(dialogs.messages.front().detail.contains(QStringLiteral("No space left on device")))
      << dialogs.messages.front().detail.toStdString();
  EXPECT_TRUE(Pane(pane::kMessage).startsWith(QStringLiteral("Capture stopped: ")));
  const int lines = window->Form().ListCount();
  ASSERT_TRUE(WaitFor([&] { return window->Form().ListCount() >= lines + 2; })) << "the run goes on";
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_FALSE(frame->Action(frame_cmd::kCaptureRaw)->isChecked());
}

// A machine with one USB adapter, laid out as the kernel and udev do, whose
// device node is the simulated meter's pseudo-terminal.
class SerialDevicesTest : public ToolsTest {
 protected:
  // Builds a small sysfs and /dev tree under the temp dir. The USB device carries vendor, product
  // and manufacturer files. Its ttyUSB0 interface links to an ftdi_sio driver directory, and
  // class/tty links back to it. dev/ttyUSB0 links to the pty, and a by-id name links to that.
  void SetUp() override {
    ToolsTest::SetUp();
    roots.sys = Path("sys");
    roots.dev = Path("dev");
    const fs::path usb = fs::path(roots.sys) / "devices/usb1/1-2";
    Attribute(usb / "idVendor", "0403");
    Attribute(usb / "idProduct", "6001");
    Attribute(usb / "manufacturer", "Cable Works");
    const fs::path tty = usb / "1-2:1.0/ttyUSB0";
    const fs::path driver = fs::path(roots.sys) / "bus/usb-serial/drivers/ftdi_sio";
    fs::create_directories(tty);
    fs::create_directories(driver);
    // The device's driver column shows the name of this link's target, "ftdi_sio".
    fs::create_directory_symlink(driver, tty / "driver");
    fs::create_directories(fs::path(roots.sys) / "class/tty/ttyUSB0");
    fs::create_directory_symlink(tty, fs::path(roots.sys) / "class/tty/ttyUSB0/device");
    const fs::path dev = roots.dev;
    fs::create_directories(dev / "serial/by-id");
    fs::create_symlink(meter->SlavePath(), dev / "ttyUSB0");
    byId = (dev / "serial/by-id/usb-Cable_Works_USB_Serial-if00-port0").string();
    // The relative target is resolved against the by-id directory and gives dev/ttyUSB0.
    // fs::canonical(byId) later follows both links to the pty.
    fs::create_symlink("../../ttyUSB0", byId);
  }
  // Writes one attribute file, ending with a newline, and creates its parent directories first.
  static void Attribute(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }

  ScanRoots roots;
  std::string byId;
};

TEST_F(SerialDevicesTest, ListsTheDeviceListensAndStoresItsStableNameAsAPort) {
  // A comment and a key of another program in the settings stay.
  {
    // Appended before Start, so the program reads a file that already holds a comment and another
    // program's section. The test then checks that both survive its own write.
    std::ofstream out(settingsPath.toStdString(), std::ios::app);
    out << "; my meter setup\n[Other]\nkept=yes\n";
  }
  Start();
  // The scan roots are set before the dialog opens, so it lists the fake tree instead of the
  // machine's devices.
  frame->SetDeviceScanRoots(roots);
  Trigger(frame_cmd::kSerialDevices);
  SerialDevicesDlg* dlg = frame->SerialDevices();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  ASSERT_EQ(dlg->Devices()->topLevelItemCount(), 1);
  const QTreeWidgetItem* row = dlg->Devices()->topLevelItem(0);
  EXPECT_EQ(row->text(0).toStdString(), roots.dev + "/ttyUSB0");
  EXPECT_EQ(row->text(1).toStdString(), byId);
  EXPECT_EQ(row->text(2), QStringLiteral("ftdi_sio"));
  EXPECT_EQ(row->text(3), QStringLiteral("0403:6001 Cable Works"));
  EXPECT_EQ(row->text(4), QStringLiteral("COM2")) << "COM2 maps to the same pseudo-terminal";
  EXPECT_EQ(dlg->PortLabel(1)->text().toStdString(), meter->SlavePath());
  // Whether the first port label carries the "(not there now)" suffix depends on /dev/ttyS0
  // existing on the machine that runs the test.
  EXPECT_EQ(dlg->PortLabel(0)->text(), QStringLiteral("/dev/ttyS0") +
                                           (fs::exists("/dev/ttyS0") ? QString()
                                                                     : QStringLiteral("  (not there now)")));

  // Listen disables its button until listening ends, and the status line then tells the frames it
  // saw.
  dlg->ListenButton()->click();
  EXPECT_FALSE(dlg->ListenButton()->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return dlg->ListenButton()->isEnabled(); }, 10000));
  EXPECT_TRUE(dlg->StatusLine()->text().contains(QStringLiteral(" meter frames in 3 s, last 12.34 V")))
      << dlg->StatusLine()->text().toStdString();

  // Choosing the third entry relabels the button for COM3. Use stores the stable by-id name, and
  // the device row then lists both ports.
  dlg->PortBox()->setCurrentIndex(2);
  EXPECT_EQ(dlg->UseButton()->text(), QStringLiteral("&Use as COM3"));
  dlg->UseButton()->click();
  EXPECT_TRUE(dlg->StatusLine()->text().startsWith(QStringLiteral("COM3 is now ") + QString::fromStdString(byId)));
  EXPECT_EQ(dlg->PortLabel(2)->text().toStdString(), byId + "  -> " + fs::canonical(byId).string());
  EXPECT_EQ(dlg->Devices()->topLevelItem(0)->text(4), QStringLiteral("COM2, COM3"));
  EXPECT_EQ(window->DevicePath("COM3"), byId);
  // The whole settings file is read back: the new key is there, and the comment and foreign key
  // kept.
  const std::string text = test_support::ReadBytes(settingsPath.toStdString());
  EXPECT_NE(text.find("COM3=" + byId), std::string::npos) << text;
  EXPECT_NE(text.find("; my meter setup"), std::string::npos) << text;
  EXPECT_NE(text.find("kept=yes"), std::string::npos) << text;

  // The next run on COM3 opens the device by its stable name.
  dialogs.portAnswer = 2;
  // `portAnswer` 2 makes the port setup dialog pick the third port, and the pane shows it as "COM
  // 3".
  Trigger(cmd::kSetupComPort);
  ASSERT_EQ(Pane(pane::kPort), QStringLiteral("COM 3"));
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(Recording());
  ASSERT_TRUE(WaitFor([&] { return window->Form().ListCount() >= 1; }));
}

TEST_F(SerialDevicesTest, DeviceInUseCannotBeListenedTo) {
  StartRun();  // COM2: the meter's pseudo-terminal, taken exclusively
  frame->SetDeviceScanRoots(roots);
  Trigger(frame_cmd::kSerialDevices);
  SerialDevicesDlg* dlg = frame->SerialDevices();
  ASSERT_NE(dlg, nullptr);
  // While the run holds the device, Listen fails at once with a status line naming the cause, and
  // the button stays enabled.
  dlg->ListenButton()->click();
  EXPECT_TRUE(dlg->StatusLine()->text().startsWith(QStringLiteral("Cannot listen: ")))
      << dlg->StatusLine()->text().toStdString();
  EXPECT_TRUE(dlg->StatusLine()->text().contains(QStringLiteral("already in use")));
  EXPECT_TRUE(dlg->ListenButton()->isEnabled());
  QTest::keyClick(dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible()) << "Escape closes it";
}

}  // namespace
}  // namespace ql::test_support
