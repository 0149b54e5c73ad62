// The settings store on an INI file: values survive a new store on the same
// file (blanks and Latin-1 included), missing and non-numeric values read as
// the fallback, a file that may not be written reports false and keeps its
// values, the file's location follows --settings, then the environment; and
// the device paths of the port names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qtsupport/settings_store.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.filePath(QStringLiteral("sub/Quintaline.ini")).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, ValuesSurviveANewStore) {
  {
    SettingsStore store(Path());
    EXPECT_TRUE(store.WriteInt("Sampling Time", "Current", 100).ok());
    EXPECT_TRUE(store.WriteString("Sampling Time", "Use display", "  5 SEC").ok());
    EXPECT_TRUE(store.WriteString("Notes", "Unit",
                                  "\xB0"
                                  "C \xB5"
                                  "A")
                    .ok());
  }
  SettingsStore store(Path());
  EXPECT_EQ(store.GetInt("Sampling Time", "Current", 20), 100);
  EXPECT_EQ(store.GetString("Sampling Time", "Use display", "  1 SEC"), "  5 SEC");
  EXPECT_EQ(store.GetString("Notes", "Unit", ""),
            "\xB0"
            "C \xB5"
            "A");
}

TEST_F(SettingsStoreTest, MissingOrNonNumericValuesReadAsTheFallback) {
  std::filesystem::create_directories(std::filesystem::path(Path()).parent_path());
  std::ofstream(Path()) << "[Db]\nRef=loud\n[COMM]\nPort=2x\n[Sampling%20Time]\n"
                                         "Current= 55 \n";
  SettingsStore store(Path());
  EXPECT_EQ(store.GetInt("Db", "Ref", 600), 600);
  EXPECT_EQ(store.GetInt("COMM", "Port", 1), 1);
  EXPECT_EQ(store.GetInt("Sampling Time", "Current", 20), 55);
  EXPECT_EQ(store.GetInt("Nowhere", "Nothing", -7), -7);
  EXPECT_EQ(store.GetString("Nowhere", "Nothing", "dflt"), "dflt");
}

TEST_F(SettingsStoreTest, ReadOnlyFileReportsFalseAndKeepsItsValues) {
  {
    SettingsStore store(Path());
    ASSERT_TRUE(store.WriteInt("Db", "Ref", 600).ok());
  }
  QFile::setPermissions(QString::fromStdString(Path()), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  if (QFile(QString::fromStdString(Path())).open(QIODevice::ReadWrite))
    GTEST_SKIP() << "running with write access to all files";
  SettingsStore store(Path());
  EXPECT_FALSE(store.WriteInt("Db", "Ref", 50).ok());
  EXPECT_EQ(SettingsStore(Path()).GetInt("Db", "Ref", 0), 600);
}

TEST_F(SettingsStoreTest, FileThatCannotBeMadeSaysWhy) {
  // A plain file where the settings folder should be: no one can create it.
  std::ofstream(dir_.filePath(QStringLiteral("blocker")).toStdString()) << "x";
  SettingsStore store(dir_.filePath(QStringLiteral("blocker/Quintaline.ini")).toStdString());
  const Status stored = store.WriteInt("Db", "Ref", 50);
  EXPECT_FALSE(stored.ok());
  EXPECT_NE(stored.reason().find("blocker/Quintaline.ini"), std::string::npos) << stored.reason();
  EXPECT_FALSE(store.WriteString("Sampling Time", "Use display", "  5 SEC").ok());
}

TEST(SettingsPath, CommandLineThenEnvironmentThenConfigFolder) {
  const test_support::ScopedEnvironment environment{{"QUINTALINE_SETTINGS", "/tmp/from-env.ini"},
                                                    {"XDG_CONFIG_HOME", "/tmp/config"},
                                                    {"HOME", "/tmp/home"}};
  EXPECT_EQ(*SettingsPath("/tmp/from-cli.ini"), "/tmp/from-cli.ini");
  EXPECT_EQ(*SettingsPath(), "/tmp/from-env.ini");
  ::unsetenv("QUINTALINE_SETTINGS");
  EXPECT_EQ(*SettingsPath(), "/tmp/config/Quintaline/Quintaline.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(*SettingsPath(), "/tmp/home/.config/Quintaline/Quintaline.ini");
}

// Without an absolute folder there is no settings file: never one at the
// root or in the current folder.
TEST(SettingsPath, NoHomeOrARelativeFolderIsAFailureThatSaysWhich) {
  struct Case {
    const char* home;
    const char* config;
    const char* said;
  };
  for (const Case& c : {Case{nullptr, nullptr, "HOME is not set, nor is XDG_CONFIG_HOME"},
                        Case{"", nullptr, "HOME is not set"},
                        Case{"home", nullptr, "HOME is \"home\", which is no absolute path"},
                        Case{"/tmp/home", "conf", "XDG_CONFIG_HOME is \"conf\", which is no absolute path"}}) {
    const test_support::ScopedEnvironment environment{
        {"QUINTALINE_SETTINGS", nullptr}, {"HOME", c.home}, {"XDG_CONFIG_HOME", c.config}};
    const StatusOr<std::string> path = SettingsPath();
    ASSERT_FALSE(path.ok()) << *path;
    EXPECT_NE(path.status().reason().find(c.said), std::string::npos) << path.status().reason();
    EXPECT_NE(path.status().reason().find("QUINTALINE_SETTINGS"), std::string::npos);
    EXPECT_TRUE(SettingsPath("given.ini").ok());
  }
}

TEST_F(SettingsStoreTest, DeviceMapReadsTheCommSectionElseTheDefaults) {
  SettingsStore store(Path());
  ASSERT_TRUE(store.WriteString("COMM", "COM1", "/dev/ttyUSB3").ok());
  ASSERT_TRUE(store.WriteString("COMM", "TELNET", "/dev/pts/9").ok());
  const DeviceMap map = StoreDeviceMap(store);
  EXPECT_EQ(map("COM1"), "/dev/ttyUSB3");
  EXPECT_EQ(map("\\\\.\\TELNET"), "/dev/pts/9");
  EXPECT_EQ(map("COM2"), DefaultDevicePath("COM2"));
}

// A device path is bytes: UTF-8 as a person types it, or none at all.
TEST_F(SettingsStoreTest, DeviceMapKeepsTheBytesOfAPath) {
  std::filesystem::create_directories(std::filesystem::path(Path()).parent_path());
  std::ofstream(Path()) << "[COMM]\nCOM1=/dev/serial/by-id/M\xC3\xA9ter\n";
  SettingsStore store(Path());
  ASSERT_TRUE(store.WriteBytes("COMM", "COM2", "/tmp/tty\xFF\xFE").ok());
  const DeviceMap map = StoreDeviceMap(store);
  EXPECT_EQ(map("COM1"), "/dev/serial/by-id/M\xC3\xA9ter");
  EXPECT_EQ(map("COM2"), "/tmp/tty\xFF\xFE");
  SettingsStore again(Path());
  EXPECT_EQ(StoreDeviceMap(again)("COM2"), "/tmp/tty\xFF\xFE");
}

// Settings through a link to a file not made yet go where the link leads,
// its folder made as the first write makes the store's own.
TEST_F(SettingsStoreTest, DanglingLinkIsWrittenThrough) {
  const std::string link = dir_.filePath(QStringLiteral("link.ini")).toStdString();
  std::filesystem::create_symlink("later/real.ini", link);
  SettingsStore store(link);
  ASSERT_TRUE(store.WriteInt("Db", "Ref", 50).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(SettingsStore(dir_.filePath(QStringLiteral("later/real.ini")).toStdString())
                .GetInt("Db", "Ref", 0),
            50);
}

TEST(SettingsFileText, HandEditsSurviveAndNamesAreWrittenAsTheyStand) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("Quintaline.ini")).toStdString();
  std::ofstream(path) << "; written by hand\n[Sampling%20Time]\n# keep me\nCurrent=100\n"
                         "Use%20display=\"  5 SEC\"\n[Mine]\nColour=blue\n";
  SettingsStore store(path);
  EXPECT_EQ(store.GetInt("Sampling Time", "Current", 0), 100);
  EXPECT_EQ(store.GetString("Sampling Time", "Use display", ""), "  5 SEC");
  ASSERT_TRUE(store.WriteString("Sampling Time", "Use display", "  1 SEC").ok());
  ASSERT_TRUE(store.WriteInt("Db", "Ref", 600).ok());
  EXPECT_EQ(test_support::ReadBytes(path),
            "; written by hand\n[Sampling Time]\n# keep me\nCurrent=100\n"
            "Use display=\"  1 SEC\"\n[Mine]\nColour=blue\n\n[Db]\nRef=600\n");
  SettingsStore again(path);
  EXPECT_EQ(again.GetString("Sampling Time", "Use display", ""), "  1 SEC");
}

// A FIFO is never opened (that would block), a device node never replaced.
TEST(SettingsFileText, PathThatIsNoRegularFileGivesDefaultsAndStaysAsItIs) {
  QTemporaryDir dir;
  const std::string fifo = dir.filePath(QStringLiteral("fifo.ini")).toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.filePath(QStringLiteral("null.ini")).toStdString();
  std::filesystem::create_symlink("/dev/null", link);
  for (const std::string& path : {fifo, link, std::string("/dev/null")}) {
    SettingsStore store(path);
    EXPECT_EQ(store.GetInt("Sampling Time", "Current", 7), 7);
    EXPECT_FALSE(store.WriteInt("Sampling Time", "Current", 10).ok()) << path;
  }
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A regular file whose bytes cannot be read (here the process's own memory,
// unmapped at offset 0): its values are unknown, so nothing may replace it.
TEST(SettingsFileText, FileThatFailsWhileReadGivesDefaultsAndIsNotWritten) {
  SettingsStore store(std::string("/proc/self/mem"));
  EXPECT_EQ(store.GetInt("Sampling Time", "Current", 7), 7);
  EXPECT_FALSE(store.WriteInt("Sampling Time", "Current", 10).ok());
}

}  // namespace
}  // namespace ql
