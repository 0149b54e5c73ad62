// Tools > Publish...: section [Publish] of the settings file as the user
// edits it; what OK refuses, with the key at fault, and what it stores.
// Try against real brokers (mosquitto, tests/support/mqtt_broker.h). Then
// the runs published as the settings say, and the publisher's state in the
// link status window: connected, off, a broker nobody answers for,
// settings a publisher refuses, a journal that is off.

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>

#include <fstream>

#include "app/commands/command_ids.h"
#include "app/devices/link_status_window.h"
#include "app/publish/publish_dialog.h"
#include "gui_fixture.h"
#include "pty_meter.h"
#include "run/ids.h"
#include "support/mqtt_broker.h"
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

class PublishRunTest : public PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    ASSERT_TRUE(meter->ok());
    Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter->SlavePath()));
    Setting(QStringLiteral("Sampling Time/Current"), 10);
    QObject::connect(&sender, &QTimer::timeout, [this] { meter->Send(); });
    sender.start(100);
  }
  void StartRun() {
    Trigger(cmd::kRunStart);
    ASSERT_TRUE(Enabled(cmd::kRunPause)) << "the run records";
  }
  LinkStatusWindow* OpenLinkStatus() {
    Trigger(frame_cmd::kLinkStatus);
    return frame->findChild<LinkStatusWindow*>(QStringLiteral("linkStatus"));
  }
  int Lines() const { return window->Form().ListCount(); }
  // A broker of the test's own on 127.0.0.1, logins required when
  // `passwords` (mosquitto's file) is given.
  std::unique_ptr<MqttBroker> StartBroker(const char* name, const std::string& passwords = {}) {
    auto broker = std::make_unique<MqttBroker>(dir.filePath(QString::fromLatin1(name)).toStdString(),
                                               MqttBroker::Options{passwords, std::nullopt, 0});
    EXPECT_TRUE(broker->Start()) << broker->Log();
    return broker;
  }
  // The messages heard so far, one "topic payload" line each.
  static std::string HeardText(const Subscriber& subscriber) {
    std::string text;
    for (const HeardMessage& message : subscriber.Heard()) {
      text += message.topic + " " + message.payload + "\n";
    }
    return text;
  }

  std::vector<std::string> words{"--reading", "DC 12.34 V"};
  std::unique_ptr<PtyMeter> meter = std::make_unique<PtyMeter>(words);
  QTimer sender;
};

TEST_F(PublishRunTest, WithoutAUrlTheLinkStatusSaysPublishingIsOff) {
  Start();
  StartRun();
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 2; }));
  EXPECT_EQ(status->Value("publish"), QStringLiteral("off"));
  EXPECT_EQ(status->Value("publish-why"), QString());
  EXPECT_EQ(status->Value("publish-sent"), QStringLiteral("0 messages"));
  EXPECT_FALSE(Pane(pane::kMessage).contains(QStringLiteral("publish"), Qt::CaseInsensitive));
}

TEST_F(PublishRunTest, RecordedReadingsReachTheBrokerAndTheLinkStatusFollows) {
  const std::unique_ptr<MqttBroker> mqtt = StartBroker("broker");
  const QString broker = QStringLiteral("127.0.0.1:%1").arg(mqtt->Port());
  Setting(QStringLiteral("Publish/Url"), QStringLiteral("mqtt://") + broker);
  Setting(QStringLiteral("Publish/Topic"), QStringLiteral("lab/bench"));
  Subscriber subscriber(dir.filePath(QStringLiteral("heard.txt")).toStdString(), mqtt->Port(),
                        "lab/bench/#", "watcher");
  const auto heard = [&](const std::string& text) {
    return WaitFor([&] { return HeardText(subscriber).find(text) != std::string::npos; }, 10000);
  };
  Start();
  StartRun();
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(WaitFor([&] { return status->Value("publish") == QStringLiteral("connected, ") + broker; }))
      << status->Value("publish").toStdString() << " " << status->Value("publish-why").toStdString();
  ASSERT_TRUE(heard("lab/bench/status online\n")) << HeardText(subscriber);
  ASSERT_TRUE(heard(R"(lab/bench/reading {"time":")")) << HeardText(subscriber);
  EXPECT_NE(HeardText(subscriber).find(R"("value":12.34,"unit":"Vdc")"), std::string::npos)
      << HeardText(subscriber);
  ASSERT_TRUE(WaitFor([&] {
    return status->Value("publish-sent").section(QLatin1Char(' '), 0, 0).toInt() >= 3;
  })) << status->Value("publish-sent").toStdString();
  EXPECT_EQ(status->Value("publish-why"), QString());
  ASSERT_TRUE(WaitFor([&] { return status->Value("publish-cursor").toLongLong() > 0; }))
      << status->Value("publish-cursor").toStdString();

  // A normal end says goodbye on the status topic.
  Trigger(cmd::kRunStop);
  app.reset();
  ASSERT_TRUE(heard("lab/bench/status offline\n")) << HeardText(subscriber);
}

TEST_F(PublishRunTest, TryTellsWhetherTheBrokerTakesTheConnectionWithoutStoringAnything) {
  const std::unique_ptr<MqttBroker> open = StartBroker("open");
  const std::string passwords = dir.filePath(QStringLiteral("broker.passwd")).toStdString();
  ASSERT_TRUE(MakeBrokerPasswords(passwords, "logger", "s3cret"));
  const std::unique_ptr<MqttBroker> guarded = StartBroker("guarded", passwords);
  const int unused = FreePort();
  const QString right = PasswordFile("right.pw", 0600);
  const QString wrong = PasswordFile("wrong.pw", 0600);
  std::ofstream(wrong.toStdString()) << "guess\n";  // what the broker does not know
  Start();
  PublishDialog* dialog = OpenPublish();
  ASSERT_NE(dialog, nullptr);
  struct Case {
    QString url;
    QString user;
    QString passwordFile;
    QString said;  // the start of what the dialog says
  };
  const QString guardedUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(guarded->Port());
  const std::vector<Case> cases{
      {QStringLiteral("mqtt://127.0.0.1:%1").arg(open->Port()), {}, {},
       QStringLiteral("The broker at 127.0.0.1:%1 took the connection.").arg(open->Port())},
      {guardedUrl, QStringLiteral("logger"), right,
       QStringLiteral("The broker at 127.0.0.1:%1 took the connection and the login of logger.")
           .arg(guarded->Port())},
      {guardedUrl, QStringLiteral("logger"), wrong,
       QStringLiteral("broker 127.0.0.1:%1: ").arg(guarded->Port())},
      {QStringLiteral("mqtt://127.0.0.1:%1").arg(unused), {}, {},
       QStringLiteral("broker 127.0.0.1:%1: ").arg(unused)},
      {QStringLiteral("mqtt://me:s3cret@127.0.0.1:%1").arg(open->Port()), {}, {},
       QStringLiteral("Url holds a user name or password")},
      {QString(), {}, {}, QStringLiteral("Url is empty: publishing is off.")},
  };
  const std::string stored = SettingsText();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.url + QLatin1Char(' ') + c.passwordFile).toStdString());
    Type(*dialog, "Url", c.url);
    Type(*dialog, "User", c.user);
    Type(*dialog, "PasswordFile", c.passwordFile);
    dialog->TryButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog->TryButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog->MessageLine()->text().startsWith(c.said))
        << dialog->MessageLine()->text().toStdString();
    EXPECT_TRUE(dialog->isVisible());
  }
  EXPECT_EQ(SettingsText(), stored);
}

TEST_F(PublishRunTest, ABrokerNobodyAnswersForIsShownWhileTheRunGoesOn) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const QString broker = QStringLiteral("127.0.0.1:%1").arg(port);
  Setting(QStringLiteral("Publish/Url"), QStringLiteral("mqtt://") + broker);
  Start();
  StartRun();
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(WaitFor([&] {
    return status->Value("publish") == QStringLiteral("waiting, ") + broker;
  })) << status->Value("publish").toStdString();
  EXPECT_FALSE(status->Value("publish-why").isEmpty());
  EXPECT_EQ(status->Value("publish-error"), status->Value("publish-why"));
  // Told once in the message pane, never in a box: the run goes on.
  ASSERT_TRUE(WaitFor([&] {
    return Pane(pane::kMessage).startsWith(QStringLiteral("Publishing to ") + broker);
  })) << Pane(pane::kMessage).toStdString();
  EXPECT_TRUE(dialogs.messages.empty());
  const int lines = Lines();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= lines + 3; }));
  // What was recorded waits in the journal for the broker.
  ASSERT_TRUE(WaitFor([&] {
    return status->Value("publish-backlog").section(QLatin1Char(' '), 0, 0).toInt() >= 3;
  }))
      << status->Value("publish-backlog").toStdString();
  EXPECT_EQ(status->Value("publish-sent"), QStringLiteral("0 messages"));
  EXPECT_EQ(status->Value("publish-cursor"), QStringLiteral("none"));

  // After Stop the window still follows the publisher.
  Trigger(cmd::kRunStop);
  EXPECT_TRUE(status->Value("publish").startsWith(QStringLiteral("waiting")) ||
              status->Value("publish").startsWith(QStringLiteral("connecting")))
      << status->Value("publish").toStdString();
}

TEST_F(PublishRunTest, SettingsAPublisherRefusesAreToldOnceAndTheNextStartFollowsTheirMending) {
  Setting(QStringLiteral("Publish/Url"), QStringLiteral("mqtt://logger:s3cret@127.0.0.1:1883"));
  Start();
  StartRun();
  const QString refusal = QStringLiteral("Not publishing: Url holds a user name or password");
  EXPECT_TRUE(Pane(pane::kMessage).startsWith(refusal)) << Pane(pane::kMessage).toStdString();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 2; })) << "the run goes on";
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Value("publish"), QStringLiteral("off"));
  EXPECT_TRUE(status->Value("publish-why").startsWith(QStringLiteral("Url holds")));

  // The same settings at the next run: nothing new to tell.
  Trigger(cmd::kRunStop);
  frame->SetPaneText(pane::kMessage, QStringLiteral("stopped"));
  StartRun();
  EXPECT_EQ(Pane(pane::kMessage).indexOf(refusal), -1) << Pane(pane::kMessage).toStdString();

  // Mended in the dialog: the settings apply from the next Start.
  Trigger(cmd::kRunStop);
  const int port = FreePort();
  PublishDialog* dialog = OpenPublish();
  ASSERT_NE(dialog, nullptr);
  Type(*dialog, "Url", QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
  dialog->OkButton()->click();
  ASSERT_FALSE(dialog->isVisible()) << dialog->MessageLine()->text().toStdString();
  EXPECT_EQ(status->Value("publish"), QStringLiteral("off")) << "not before the next Start";
  StartRun();
  ASSERT_TRUE(WaitFor([&] {
    return status->Value("publish").endsWith(QStringLiteral("127.0.0.1:%1").arg(port));
  })) << status->Value("publish").toStdString();
}

TEST_F(PublishRunTest, WithTheJournalOffNothingIsPublishedAndTheRunSaysWhy) {
  Setting(QStringLiteral("Journal/Enabled"), 0);
  Setting(QStringLiteral("Publish/Url"), QStringLiteral("mqtt://127.0.0.1:%1").arg(FreePort()));
  Start();
  StartRun();
  EXPECT_TRUE(Pane(pane::kMessage).startsWith(QStringLiteral("Not publishing: the run journal is off")))
      << Pane(pane::kMessage).toStdString();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 2; })) << "the run goes on";
  LinkStatusWindow* status = OpenLinkStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Value("publish"), QStringLiteral("off"));
}

}  // namespace
}  // namespace ql::test_support
