// The connection class against the scripted library: what a real peer cannot
// produce on demand (split replies, late events, time-outs, refused sends).
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <string>

#include "netlib/tests/connection_harness.h"
#include "platform/base/debug_sink.h"
#include "platform/base/message_hook.h"
#include "platform/base/text_order.h"
#include "platform/net/testing/fake_socket_library.h"

namespace netlib {
namespace {

using rt::net::FakeSocketLibrary;
using testing::EventPump;
using testing::makeConnection;
using testing::TestConnection;
namespace close_action = rt::net::close_action;
namespace packet = rt::net::packet;

// Scans every line captured from the debug sink and reports whether any of them contains the text
// anywhere, not only at its start.
bool anyLineHas(const rt::DebugCapture& capture, std::string_view text) {
  for (const std::string& line : capture.lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Members are built in declaration order, so the fake is installed as the socket library before
// the connection's Init runs, and the connection is destroyed first, before the pump and the
// library scope go away.
class NetConnectionFake : public ::testing::Test {
 protected:
  // Only the client is handed the events, so each posted event reaches TestConnection::TakeEvent
  // once.
  void pump() { events.pump({client.get()}); }
  // The open is asynchronous: Open only starts it, the fake then posts the opened packet, and the
  // pump hands it over, so OPENFLAG becomes 1 only after that third step.
  void openClient() {
    client->Open("mail.example.com", 25);
    fake.deliverOpened(client->CONNECTION_);
    pump();
    ASSERT_EQ(client->OPENFLAG, 1);
  }
  // Keeps just the library's close calls, in the order they were made, so tests can check both how
  // many closes ran and which action each used.
  std::vector<FakeSocketLibrary::Call> closeCalls() const {
    std::vector<FakeSocketLibrary::Call> closes;
    for (const auto& call : fake.calls()) {
      if (call.operation == "NetConnectionClose") closes.push_back(call);
    }
    return closes;
  }

  FakeSocketLibrary fake;
  rt::net::ScopedSocketLibrary scope{fake};
  EventPump events;
  std::unique_ptr<TestConnection> client = makeConnection(0);
};

TEST_F(NetConnectionFake, AsynchronousOpenWaitsForTheLibraryThenProcesses) {
  client->Open("mail.example.com", 25);
  // Until the library reports back, the connection is marked busy opening but not open, and
  // Process has not run.
  EXPECT_EQ(client->ASYNCOPENBUSY, 1);
  EXPECT_EQ(client->OPENFLAG, 0);
  EXPECT_EQ(client->CONNECTION_.ASYNCOPENTIMEOUT, 1200);
  EXPECT_TRUE(client->processed.empty());

  fake.deliverOpened(client->CONNECTION_);
  pump();
  EXPECT_EQ(client->OPENFLAG, 1);
  EXPECT_EQ(client->ASYNCOPENBUSY, 0);
  EXPECT_EQ(client->processed, std::vector<std::int32_t>{packet::kOpened});

  // A second Open on a connection that is already open is refused with error -55 and never reaches
  // the library, so the library's open count stays at 1.
  client->Open("mail.example.com", 25);  // already open
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].error, -55);
  EXPECT_EQ(fake.count("NetConnectionOpen"), 1);
}

TEST_F(NetConnectionFake, SplitRepliesReachProcessPacketByPacketInOrder) {
  openClient();
  fake.deliverData(client->CONNECTION_, "220 mail.example.com");
  fake.deliverData(client->CONNECTION_, " ESMTP ready\r\n250-SIZE");
  std::string large(40000, 'x');
  // The library hands data over in packets of at most 16384 bytes, so 40000 bytes arrive as 16384,
  // 16384 and 7232, which with the two short pieces makes five Process calls.
  fake.deliverData(client->CONNECTION_, large);  // three packets of the library
  pump();
  ASSERT_EQ(client->data.size(), 5u);
  EXPECT_EQ(client->data[0], "220 mail.example.com");
  EXPECT_EQ(client->data[1], " ESMTP ready\r\n250-SIZE");
  // The last piece holds the remainder: 40000 - 2 * 16384 = 7232 bytes.
  EXPECT_EQ(client->data[4].size(), 40000u - 2 * 16384u);
  EXPECT_EQ(client->received(), "220 mail.example.com ESMTP ready\r\n250-SIZE" + large);
  EXPECT_TRUE(client->errors.empty());
}

TEST_F(NetConnectionFake, SendRefusesMoreThanOnePacketOfDataUnlessShared) {
  openClient();
  // One byte more than a library packet holds; Send refuses it with -4 before calling the library.
  client->PACKET.BINDATALEN = 16385;
  client->Send();
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->ERROR, -4);
  EXPECT_EQ(client->errors[0].text,
            "Trying to send too much data in self.packet.binData and self.packet.binDataLen");
  EXPECT_EQ(fake.count("NetConnectionSend"), 0);

  // Exactly one packet's worth is accepted and passed on whole.
  client->PACKET.BINDATALEN = 16384;
  client->Send();
  EXPECT_EQ(client->ERROR, 0);
  EXPECT_EQ(fake.sent().size(), 16384u);

  // A zero length is refused with -4 too, under its own text.
  client->PACKET.BINDATALEN = 0;
  client->Send();
  EXPECT_EQ(client->ERROR, -4);
  EXPECT_EQ(client->errors.back().text, "Data length is less than or equal to zero");
}

TEST_F(NetConnectionFake, SendStringCutsIntoPacketsAndStopsAtTheFirstFailure) {
  openClient();
  std::string text;
  // 40000 bytes of a repeating alphabet, so a misplaced or repeated chunk would show in the sent
  // bytes.
  for (int i = 0; i < 40000; ++i) text += static_cast<char>('a' + i % 26);
  client->SendString(text);
  std::vector<std::size_t> sizes;
  for (const auto& call : fake.calls()) {
    if (call.operation == "NetConnectionSend") sizes.push_back(call.data.size());
  }
  // SendString cuts the text into full 16384-byte packets plus a remainder: 40000 - 32768 = 7232.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{16384, 16384, 7232}));
  EXPECT_EQ(fake.sent(), text);

  fake.clearCalls();
  // With the first send failing, SendString makes no further attempts, marks the connection closed
  // and reports a single error.
  fake.scriptResult("NetConnectionSend", rt::net::err::kConnectionGone);
  client->SendString(text);
  EXPECT_EQ(fake.count("NetConnectionSend"), 1);
  EXPECT_EQ(client->OPENFLAG, 0);
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].text, "Error sending data");
}

TEST_F(NetConnectionFake, SendChecksTheConnectionBeforeTheLibrary) {
  client->PACKET.BINDATALEN = 4;
  // On a connection that never opened, Send stops with -36 before the library is called.
  client->Send();
  EXPECT_EQ(client->ERROR, -36);

  openClient();
  client->PACKET.BINDATALEN = 4;
  // With this flag set and the library reporting the connection gone, Send sets -34 but does not
  // call ErrorTrap.
  client->DONTERRORTRAPINSENDIFCONNECTIONCLOSED = 1;
  fake.scriptResult("NetConnectionSend", rt::net::err::kConnectionGone);
  client->Send();
  EXPECT_EQ(client->ERROR, -34);
  EXPECT_EQ(client->errors.size(), 1u);  // only the not-open one

  // Built without makeConnection, so Init never runs on this connection.
  TestConnection uninitialised;
  uninitialised.SUPPRESSERRORMSG = 1;
  uninitialised.Send();
  // Without Init, Send and Open both fail with -60, and Open does not reach the library: the
  // single open counted is openClient's.
  EXPECT_EQ(uninitialised.ERROR, -60);
  uninitialised.Open("mail.example.com", 25);
  EXPECT_EQ(uninitialised.ERROR, -60);
  EXPECT_EQ(fake.count("NetConnectionOpen"), 1);
}

TEST_F(NetConnectionFake, OpenTimeOutAndRefusalReachErrorTrapWithTheirOwnTexts) {
  client->Open("mail.example.com", 25);
  // A time-out while opening reports -53 with a text naming the host, keeps the socket error
  // 10060, clears the busy flag and releases the connection once.
  fake.deliverOpenTimeout(client->CONNECTION_);
  pump();
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].error, -53);
  EXPECT_EQ(client->errors[0].text.rfind("The requested connection to mail.example.com", 0), 0u);
  EXPECT_EQ(client->WINSOCKERROR, 10060);
  EXPECT_EQ(client->ASYNCOPENBUSY, 0);
  ASSERT_EQ(closeCalls().size(), 1u);
  EXPECT_EQ(closeCalls()[0].action, close_action::kRelease);

  client->Open("mail.example.com", 25);
  // A refused open is reported under the socket error number itself, and ERRORSTRING names that
  // error through NetErrorStr.
  fake.deliverRefused(client->CONNECTION_);
  pump();
  ASSERT_EQ(client->errors.size(), 2u);
  EXPECT_EQ(client->errors[1].error, 10061);
  EXPECT_NE(client->ERRORSTRING.find("which means " + rt::net::NetErrorStr(10061) +
                                     " [listed by NetErrorStr]."),
            std::string::npos)
      << client->ERRORSTRING;
  // Neither failed open counts as a closed connection, so ConnectionClosed is never called.
  EXPECT_EQ(client->closed, 0);
}

// A server that accepts the connection but no TLS version we offer: the
// handshake failure is reported as such, with OpenSSL's reason, not as a timeout.
TEST_F(NetConnectionFake, AFailedTlsHandshakeIsNoTimeout) {
  // An open-failed packet carrying the library's TLS-connect error and OpenSSL's reason code, as
  // the library would post it.
  client->SSL = 1;
  client->Open("mail.example.com", 465);
  rt::net::QueuedPacket packet;
  packet.type = rt::net::packet::kOpenFailed;
  packet.netError = rt::net::err::kSslConnectFailed;
  packet.sslError = SSL_R_UNSUPPORTED_PROTOCOL;
  fake.deliver(client->CONNECTION_, packet);
  pump();
  ASSERT_EQ(client->errors.size(), 1u);
  // The error is reported under the library's TLS error, and the text carries OpenSSL's reason in
  // brackets.
  EXPECT_EQ(client->errors[0].error, rt::net::err::kSslConnectFailed);
  EXPECT_EQ(
      client->errors[0].text,
      "The secure (TLS) connection to mail.example.com could not be opened: the TLS handshake "
      "failed (unsupported protocol)");
  EXPECT_EQ(client->ASYNCOPENBUSY, 0);
}

TEST_F(NetConnectionFake, IdleConnectionIsLeftToProcess) {
  openClient();
  fake.deliverIdle(client->CONNECTION_);
  pump();
  // An idle packet is not handled by the connection itself; it is handed to Process like any
  // other.
  EXPECT_EQ(client->processed.back(), packet::kIdle);
}

TEST_F(NetConnectionFake, LateEventsOfAnEarlierConnectionCloseNothing) {
  openClient();
  // A local close is a plain close at first; the release comes only with the second phase.
  client->Close();
  ASSERT_EQ(closeCalls().size(), 1u);
  EXPECT_EQ(closeCalls()[0].action, close_action::kClose);
  client->Open("mail.example.com", 25);
  fake.deliverOpened(client->CONNECTION_);
  pump();

  fake.clearCalls();
  // A phase-two notice and packet posted under the new connection's record but belonging to the
  // old close; neither may close the new connection.
  fake.postBare(client->CONNECTION_, rt::net::kPhaseTwoDue);
  rt::net::QueuedPacket phaseTwo;
  phaseTwo.type = packet::kClosePhaseTwo;
  fake.deliver(client->CONNECTION_, phaseTwo);
  pump();
  EXPECT_TRUE(closeCalls().empty());
  EXPECT_EQ(client->OPENFLAG, 1);
  EXPECT_EQ(client->closed, 0);
}

TEST_F(NetConnectionFake, CloseRunsInTwoPhasesAndOnlyWhenOpen) {
  // Closing a connection that never opened is no error and makes no library call.
  client->Close();
  EXPECT_EQ(client->ERROR, 0);
  EXPECT_TRUE(closeCalls().empty());

  openClient();
  client->Close();
  // The second phase releases the connection; a local close does not call ConnectionClosed.
  fake.postBare(client->CONNECTION_, rt::net::kPhaseTwoDue);
  pump();
  ASSERT_EQ(closeCalls().size(), 2u);
  EXPECT_EQ(closeCalls()[1].action, close_action::kRelease);
  EXPECT_EQ(client->closed, 0);
}

TEST_F(NetConnectionFake, EventsAfterCloseOrKillReachNoCallback) {
  openClient();
  fake.deliverRemoteClosed(client->CONNECTION_);
  // Posted in the same batch after the remote close, this data is dropped rather than handed to
  // Process.
  fake.deliverData(client->CONNECTION_, "late");  // dropped with the connection
  pump();
  EXPECT_EQ(client->closed, 1);
  EXPECT_EQ(client->OPENFLAG, 0);
  EXPECT_TRUE(client->data.empty());
  EXPECT_TRUE(client->errors.empty());  // a receive that finds nothing is no error

  // Kept so it can be checked that Kill leaves the event number as it was.
  const std::int32_t event = client->NOTIFYEVENT();
  client->Kill();
  // Kill gives the connection's unique event back to the library once.
  EXPECT_EQ(fake.count("NetFreeUniqueEvent"), 1);
  // An event arriving after Kill reaches no callback and reports no error.
  fake.postBare(client->CONNECTION_, rt::net::kPacketWaits);
  pump();
  EXPECT_TRUE(client->errors.empty());
  EXPECT_EQ(client->NOTIFYEVENT(), event);
  // After Kill the connection's packet queue is disposed, and GetInfo must still return without
  // touching it.
  client->GetInfo(1);  // the disposed queue is not touched
}

TEST_F(NetConnectionFake, AbortStopsAnOpenUnderWayAndWarnsOtherwise) {
  rt::DebugCapture capture;
  // With nothing open or opening, Abort only writes a warning to the debug log.
  client->Abort();
  EXPECT_TRUE(anyLineHas(capture, "Warning. Socket not open. Can not abort"));
  client->Open("mail.example.com", 25);
  // An abort during an asynchronous open closes with the abort action and clears the busy flag.
  client->Abort();
  ASSERT_EQ(closeCalls().size(), 1u);
  EXPECT_EQ(closeCalls()[0].action, close_action::kAbort);
  EXPECT_EQ(client->ASYNCOPENBUSY, 0);

  // The library's close fails this time, and Abort reports it through ErrorTrap.
  fake.scriptResult("NetConnectionClose", -24);
  client->Open("mail.example.com", 25);
  client->Abort();
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].text, "Unable to Abort (Close) connection");
}

class NetConnectionTls : public NetConnectionFake {
 protected:
  // Runs after the members are built, so the connection already exists; the certificate's common
  // name is a wildcard in mixed case.
  void SetUp() override {
    client->SSL = 1;
    fake.setRemoteCertificate("/O=Example/CN=*.Example.com", "/CN=Example CA");
  }
  void openTo(const std::string& host) {
    client->Open(host, 465);
    fake.deliverOpened(client->CONNECTION_);
    pump();
  }
};

TEST_F(NetConnectionTls, CommonNameIsCheckedWhenTheConnectionOpens) {
  // host is where the client connects, extraName goes into SERVERNAME, dontVerify skips the name
  // check, and passes says whether the open should succeed.
  struct Case {
    const char* host;
    const char* extraName;
    int dontVerify;
    bool passes;
  };
  // The wildcard covers exactly one label and ignores case: a.b.example.com, evilexample.com and
  // bare example.com fail, while another accepted SERVERNAME or the skip flag lets evilexample.com
  // pass.
  const Case cases[] = {
      {"mail.example.com", "", 0, true}, {"MAIL.EXAMPLE.COM", "", 0, true},
      {"a.b.example.com", "", 0, false}, {"evilexample.com", "", 0, false},
      {"example.com", "", 0, false},     {"evilexample.com", "smtp.example.com", 0, true},
      {"evilexample.com", "", 1, true},
  };
  for (const Case& c : cases) {
    // Labels each failure with the host, since every case runs in the same loop.
    SCOPED_TRACE(c.host);
    // The fixture is shared, so calls, errors and processed packets from the previous case are
    // cleared first.
    fake.clearCalls();
    client->errors.clear();
    client->processed.clear();
    rt::net::setFieldText(client->SSLCERTIFICATEOPTIONS.SERVERNAME, c.extraName);
    client->SSLCERTIFICATEOPTIONS.DONTVERIFYREMOTECERTIFICATECOMMONNAME = c.dontVerify;
    openTo(c.host);
    if (c.passes) {
      EXPECT_TRUE(client->errors.empty());
      EXPECT_EQ(client->processed, std::vector<std::int32_t>{packet::kOpened});
      // Aborting leaves the connection free for the next case's open.
      client->Abort();
      continue;
    }
    // A failed check stops the opened packet before Process, so the owner never sees it open.
    EXPECT_TRUE(client->processed.empty());
    ASSERT_EQ(client->errors.size(), 1u);
    EXPECT_EQ(client->errors[0].error, -71);
    // The expected text shows the certificate name and the host both in lower case.
    EXPECT_EQ(client->errors[0].text,
              "The Remote TLS Certificate's Common Name (*.example.com) does not match the "
              "Server name (" +
                  rt::lower(c.host) + "). And so the connection failed to open");
    // On a failed check the connection is aborted, not closed, and it is left not open.
    ASSERT_EQ(closeCalls().size(), 1u);
    EXPECT_EQ(closeCalls()[0].action, close_action::kAbort);
    EXPECT_EQ(client->OPENFLAG, 0);
  }
}

TEST_F(NetConnectionTls, MatchSubjectWithUrl) {
  struct Case {
    const char* subject;
    const char* host;
    int match;
  };
  const Case cases[] = {
      {"*.example.com", "smtp.example.com", 1},   {"*.example.com", "evilexample.com", 0},
      {"*.example.com", ".example.com", 0},       {"Mail.Example.com ", "mail.example.COM", 1},
      {"mail.example.com", "mail.example.co", 0}, {"*.", "x", 0},
      {"*.example.com", "a.b.example.com", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client->MatchSubjectWithURL(c.subject, c.host), c.match)
        << c.subject << " " << c.host;
  }
}

TEST_F(NetConnectionTls, ClosingConnectionSkipsTheCheck) {
  // When the fake reports the certificate as closing, the common-name check is skipped, so even a
  // host that does not match opens.
  fake.setCertificateClosing(true);
  openTo("evilexample.com");
  EXPECT_TRUE(client->errors.empty());
  EXPECT_EQ(client->processed, std::vector<std::int32_t>{packet::kOpened});
}

TEST_F(NetConnectionTls, CertificateThatFailsVerificationIsReportedNotJustClosed) {
  client->Open("mail.example.com", 465);
  // A remote close during a TLS open, with these arguments, is reported as a failed certificate
  // check under -92 instead of as a close.
  fake.deliverRemoteClosed(client->CONNECTION_, 0, 134);
  pump();
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].error, -92);
  EXPECT_EQ(client->errors[0].text,
            "The remote server secure certificate verification failed, and so the connection "
            "was not opened");
  // Since the connection never opened, ConnectionClosed is not called.
  EXPECT_EQ(client->closed, 0);

  // The same failure while an open plain connection switches to TLS.
  client->SSLDONTCONNECTONOPEN_ = 1;
  // With this flag set the open stays plain, and SSLSwitchToSSL_ starts the TLS handshake later.
  openTo("mail.example.com");
  client->SSLSwitchToSSL_();
  EXPECT_EQ(fake.count("NetConnectionSSLSwitchToSSL"), 1);
  // The same close during the switch is also reported as -92, and the connection is left not open.
  fake.deliverRemoteClosed(client->CONNECTION_, 0, 134);
  pump();
  ASSERT_EQ(client->errors.size(), 2u);
  EXPECT_EQ(client->errors[1].error, -92);
  EXPECT_EQ(client->closed, 0);
  EXPECT_EQ(client->OPENFLAG, 0);

  // Once switched, a close is an ordinary close.
  openTo("mail.example.com");
  client->SSLSwitchToSSL_();
  // The opened packet completes the switch, and after that a remote close goes to ConnectionClosed
  // without a new error.
  fake.deliverOpened(client->CONNECTION_);
  fake.deliverRemoteClosed(client->CONNECTION_, 0, 134);
  pump();
  EXPECT_EQ(client->errors.size(), 2u);
  EXPECT_EQ(client->closed, 1);
}

TEST_F(NetConnectionTls, SwitchFailureNamesTheError) {
  openTo("mail.example.com");
  // The switch's failure is reported with the library's return code at the end of the text.
  fake.scriptResult("NetConnectionSSLSwitchToSSL", -62);
  client->SSLSwitchToSSL_();
  ASSERT_EQ(client->errors.size(), 1u);
  EXPECT_EQ(client->errors[0].text, "SSL (Secure) Client Connection failed. -62");
}

TEST(NetConnectionErrorTrap, ShowsTheMessageOrOnlyLogsIt) {
  FakeSocketLibrary fake;
  rt::net::ScopedSocketLibrary scope{fake};
  std::vector<rt::MessageRequest> shown;
  // Records every message-box request and answers Ok, so nothing has to be clicked.
  rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& request) {
    shown.push_back(request);
    return rt::button::Ok;
  });
  // A plain NetConnection, so the base ErrorTrap runs without a subclass override.
  NetConnection connection;
  connection.Init(0);
  connection.ERROR = -53;
  connection.WINSOCKERROR = 10060;
  connection.ErrorTrap("Could not open ", "NetConnection.TakeEvent");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Rednet Object Error");
  // The shown text joins its parts with "||" and, when there is a socket error, adds its number
  // and NetErrorStr text to the meaning of the error number.
  EXPECT_EQ(shown[0].text,
            "A network communication error has occurred.||Error = Could not open.||The error "
            "number was -53 which means Open Timeout or Failure error - [WinSock Error = 10060 : " +
                rt::net::NetErrorStr(10060) +
                "].||Error occurred in function NetConnection.TakeEvent");
  // ERRORSTRING holds the same message without the socket error and without the function, ending
  // with a full stop.
  EXPECT_EQ(connection.ERRORSTRING,
            "Could not open. The error number was -53 which means Open Timeout or Failure error.");

  rt::DebugCapture capture;
  // With the message suppressed, ErrorTrap shows nothing, adds only a full stop to ERRORSTRING,
  // and writes the error number, text and function to the debug log.
  connection.SUPPRESSERRORMSG = 1;
  connection.ERROR = 0;
  connection.WINSOCKERROR = 0;
  connection.ErrorTrap("Quiet", "F");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(connection.ERRORSTRING, "Quiet.");
  EXPECT_TRUE(anyLineHas(capture, "NetConnection.ErrorTrap 0 Quiet F"));
  // Restores the handler that was installed before this test.
  rt::setMessageHandler(previous);
}

}  // namespace
}  // namespace netlib
