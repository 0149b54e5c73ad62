// Tools > Publish...: section [Publish] of the settings file as the user
// edits it; what OK refuses, with the key at fault, and what it stores.

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>

#include <fstream>

#include "app/commands/command_ids.h"
#include "app/publish/publish_dialog.h"
#include "gui_fixture.h"
#include "run/ids.h"
#include "support/temp_dir.h"

namespace ql::test_support {
namespace {

class PublishTest : public GuiTest {
 protected:
  PublishDialog* OpenPublish() {
    Trigger(frame_cmd::kToolsPublish);
    PublishDialog* dialog = frame->Publish();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
    return dialog;
  }
  static QString Text(const PublishDialog& dialog, const char* key) {
    return dialog.Edit(key)->text();
  }
  static void Type(PublishDialog& dialog, const char* key, const QString& text) {
    dialog.Edit(key)->setText(text);
  }
  // A password file with permission bits `mode`.
  QString PasswordFile(const char* name, mode_t mode) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    std::ofstream(path.toStdString()) << "s3cret\n";
    EXPECT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0);
    return path;
  }
  std::string SettingsText() const { return ReadBytes(settingsPath.toStdString()); }
};

TEST_F(PublishTest, WhatOkStoresComesBackInTheDialogAfterARestart) {
  Start();
  dialogs.portAnswer = 2;  // COM3
  Trigger(cmd::kSetupComPort);
  PublishDialog* dialog = OpenPublish();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(*dialog, "Url"), QString()) << "off until a Url is set";
  EXPECT_EQ(dialog->Edit("Topic")->placeholderText(),
            QStringLiteral("quintaline/") + QSysInfo::machineHostName() + QStringLiteral("/COM3"))
      << "an empty Topic shows the default of this machine and the window's port";
  EXPECT_EQ(dialog->Qos()->currentData().toString(), QStringLiteral("1"));
  EXPECT_FALSE(dialog->Discovery()->isChecked());

  const QString password = PasswordFile("broker.pw", 0600);
  Type(*dialog, "Url", QStringLiteral("mqtts://broker.lan:8884"));
  Type(*dialog, "Topic", QStringLiteral("lab/bench-3"));
  Type(*dialog, "User", QStringLiteral("logger"));
  dialogs.fileAnswers.push_back(password);
  dialog->BrowsePasswordFile()->click();
  EXPECT_EQ(Text(*dialog, "PasswordFile"), password) << "Browse puts the chosen file in";
  Type(*dialog, "ClientId", QStringLiteral("bench-3"));
  dialog->Qos()->setCurrentIndex(dialog->Qos()->findData(QStringLiteral("0")));
  dialog->Discovery()->setChecked(true);
  dialog->OkButton()->click();
  EXPECT_FALSE(dialog->isVisible()) << dialog->MessageLine()->text().toStdString();

  const std::string stored = SettingsText();
  for (const std::string& line : std::vector<std::string>{
           "[Publish]", "Url=mqtts://broker.lan:8884", "Topic=lab/bench-3", "User=logger",
        "PasswordFile=" + password.toStdString(), "ClientId=bench-3", "Qos=0", "Discovery=1"}) {
    EXPECT_NE(stored.find(line + "\n"), std::string::npos) << line << " in\n" << stored;
  }
  EXPECT_EQ(stored.find("s3cret"), std::string::npos) << "the password stays in its file";

  // Edits left with Cancel are not stored, and reopening forgets them.
  dialog = OpenPublish();
  Type(*dialog, "Topic", QStringLiteral("lab/other"));
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(SettingsText(), stored);
  dialog = OpenPublish();
  EXPECT_EQ(Text(*dialog, "Topic"), QStringLiteral("lab/bench-3"));
  QTest::keyClick(dialog, Qt::Key_Escape);

  app.reset();
  Start();
  dialog = OpenPublish();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(*dialog, "Url"), QStringLiteral("mqtts://broker.lan:8884"));
  EXPECT_EQ(Text(*dialog, "Topic"), QStringLiteral("lab/bench-3"));
  EXPECT_EQ(Text(*dialog, "User"), QStringLiteral("logger"));
  EXPECT_EQ(Text(*dialog, "PasswordFile"), password);
  EXPECT_EQ(Text(*dialog, "ClientId"), QStringLiteral("bench-3"));
  EXPECT_EQ(Text(*dialog, "CaFile"), QString());
  EXPECT_EQ(dialog->Qos()->currentData().toString(), QStringLiteral("0"));
  EXPECT_TRUE(dialog->Discovery()->isChecked());

  // Emptied again, a key goes back to its default: publishing off.
  Type(*dialog, "Url", QString());
  dialog->OkButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_NE(SettingsText().find("Url=\n"), std::string::npos) << SettingsText();
}

TEST_F(PublishTest, OkRefusesWhatAPublisherWouldStayingOpenAndStoringNothing) {
  Start();
  struct Case {
    const char* what;
    QString url;
    QString user;
    QString passwordFile;
    QString qos;  // a value typed into the file by hand; empty: as shown
    std::vector<const char*> said;
    const char* unsaid;  // must not be shown
  };
  const std::vector<Case> cases{
      {"credentials in the URL", QStringLiteral("mqtt://logger:s3cret@127.0.0.1:1883"), {}, {},
       {}, {"Url holds a user name or password", "PasswordFile"}, "s3cret"},
      {"a password file others may read", QStringLiteral("mqtt://127.0.0.1:1883"),
       QStringLiteral("logger"), PasswordFile("open.pw", 0644), {},
       {"PasswordFile", "others may read", "chmod 600"}, "s3cret"},
      {"a password file without a user", QStringLiteral("mqtt://127.0.0.1:1883"), {},
       PasswordFile("owner.pw", 0600), {}, {"PasswordFile is set but User is empty"}, nullptr},
      {"a QoS written by hand", QStringLiteral("mqtt://127.0.0.1:1883"), {}, {},
       QStringLiteral("2"), {"Qos \"2\" must be 0 or 1"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setting(QStringLiteral("Publish/Qos"), c.qos.isEmpty() ? QStringLiteral("1") : c.qos);
    PublishDialog* dialog = OpenPublish();
    ASSERT_NE(dialog, nullptr);
    Type(*dialog, "Url", c.url);
    Type(*dialog, "User", c.user);
    Type(*dialog, "PasswordFile", c.passwordFile);
    const std::string stored = SettingsText();
    dialog->OkButton()->click();
    const QString message = dialog->MessageLine()->text();
    EXPECT_TRUE(dialog->isVisible()) << "stays open to be mended";
    for (const char* part : c.said) {
      EXPECT_TRUE(message.contains(QString::fromLatin1(part))) << message.toStdString();
    }
    if (c.unsaid) {
      EXPECT_FALSE(message.contains(QString::fromLatin1(c.unsaid)));
    }
    EXPECT_EQ(SettingsText(), stored) << "nothing stored";
    QTest::keyClick(dialog, Qt::Key_Escape);
  }
}

}  // namespace
}  // namespace ql::test_support
