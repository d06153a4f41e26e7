// TLS through the real library on loopback: from the start and by switching,
// certificate verification, the certificate's details, bad local files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/base/child_process.h"
#include "platform/base/clock.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/net/socket_library.h"
#include "platform/net/testing/event_waiter.h"
#include "platform/net/testing/test_certificates.h"
#include "platform/net/tests/endpoint.h"

namespace rt::net {
namespace {

using namespace std::chrono_literals;
using testing::Endpoint;
using testing::EventWaiter;
using testing::testCertificates;

// OpenSSL's reason for a certificate that did not verify.
constexpr std::int32_t kCertificateVerifyFailed = 134;

class NetTls : public ::testing::Test {
 protected:
  // Every test needs the generated certificate files; without them each one fails here.
  void SetUp() override { ASSERT_TRUE(testCertificates().made) << "openssl could not make them"; }

  // Sets the server side to TLS with the test server certificate and the given key and pass
  // phrase.
  static void serveTls(Endpoint& server, const std::string& key,
                       const std::string& passphrase = "") {
    server.record.SSL = 1;
    setFieldText(server.options->CERTIFICATEFILE, testCertificates().serverCert);
    setFieldText(server.options->PRIVATEKEYFILE, key);
    setFieldText(server.options->PASSPHRASE, passphrase);
  }
  // The client verifies the peer against caFile's roots unless
  // DONTVERIFYREMOTECERTIFICATEWITHCAROOT is set.
  static void trust(Endpoint& client, const std::string& caFile) {
    client.record.SSL = 1;
    setFieldText(client.options->CAROOTFILE, caFile);
  }
  // Details are filled only while the connection is not closing, hence the check that closing
  // comes back 0.
  std::string serverCertificateSubject(Endpoint& client) {
    std::int32_t closing = -1;
    EXPECT_EQ(socketLibrary().NetConnectionSSLGetRemoteCerticate(client.record, 0, 0, closing), 0);
    EXPECT_EQ(closing, 0);
    return fieldText(client.options->REMOTECERTIFICATESUBJECT);
  }

  // A listening TLS server and a client trusting caFile, opening to host.
  void openTls(const std::string& host, const std::string& caFile, bool switchLater) {
    // With switchLater both sides open plain and start TLS later through
    // NetConnectionSSLSwitchToSSL; otherwise the handshake runs as part of the open.
    serveTls(server, testCertificates().serverKey);
    server.record.SSL_DONTCONNECTONOPEN = switchLater ? 1 : 0;
    ASSERT_EQ(server.listen(), 0);
    trust(client, caFile);
    client.record.SSL_DONTCONNECTONOPEN = switchLater ? 1 : 0;
    ASSERT_EQ(client.open(host, server.port), 0);
  }
  // Both sides' first packets of a connection that opened.
  PacketRecord opened() {
    // The client's first packet must be kOpened and the server's kNewConnection; the accepted
    // packet's ONSOCKET and SOCKID are what the server sends to this client with.
    EXPECT_EQ(events.packet(client.record).PACKETTYPE, packet::kOpened);
    PacketRecord accepted = events.packet(server.record);
    EXPECT_EQ(accepted.PACKETTYPE, packet::kNewConnection);
    return accepted;
  }

  EventWaiter events;
  Endpoint server{1};
  Endpoint client{0};
};

TEST_F(NetTls, ConnectionEncryptedFromTheStartCarriesDataAndTheServerCertificate) {
  openTls("localhost", testCertificates().ca, false);
  PacketRecord accepted = opened();

  // The 14-byte greeting may reach the server in several packets; events.data joins them until 14
  // bytes are in.
  ASSERT_EQ(client.send("EHLO varneta\r\n"), 0);
  EXPECT_EQ(events.data(server.record, 14), "EHLO varneta\r\n");
  std::string reply(40000, 'r');
  // The 40,000-byte reply goes out as sends of 16,384, 16,384 and 7,232 bytes, each addressed to
  // the accepted client.
  for (std::size_t at = 0; at < reply.size(); at += kMaxBinData) {
    ASSERT_EQ(server.send(std::string_view(reply).substr(at, kMaxBinData), accepted.ONSOCKET,
                          accepted.SOCKID),
              0);
  }
  EXPECT_EQ(events.data(client.record, reply.size()), reply);

  EXPECT_EQ(serverCertificateSubject(client), "/O=Varneta/CN=localhost");
  const CertificateOptionsRecord& details = *client.options;
  EXPECT_EQ(details.REMOTECERTIFICATEHAVEDETAILS, 1);
  EXPECT_EQ(fieldText(details.REMOTECERTIFICATEISSUER), "/CN=Varneta Test CA");
  EXPECT_EQ(details.REMOTECERTIFICATESERIALNUMBER, 4660);
  EXPECT_EQ(details.REMOTECERTIFICATENOTAFTERDATE - details.REMOTECERTIFICATENOTBEFOREDATE, 2);
  EXPECT_GT(details.REMOTECERTIFICATENOTBEFORETIME, 0);
  EXPECT_EQ(fieldText(details.REMOTECERTIFICATEPUBLICKEY).rfind("-----BEGIN PUBLIC KEY-----", 0),
            0u);
}

TEST_F(NetTls, CertificateFromAnotherCaFailsWhileOpening) {
  openTls("localhost", testCertificates().otherCa, false);
  // The client's open itself succeeded; the failed verification arrives afterwards as a remote
  // close, with OpenSSL's reason in SSLERROR and no socket errors.
  PacketRecord failed = events.packet(client.record);
  EXPECT_EQ(failed.PACKETTYPE, packet::kRemoteClosed);
  EXPECT_EQ(failed.NETERROR, 0);
  EXPECT_EQ(failed.WINSOCKERROR, 0);
  EXPECT_EQ(failed.SSLERROR, kCertificateVerifyFailed);
  EXPECT_EQ(failed.SOCKID, client.record.SOCKID);
  // The server's owner never hears of a client that did not finish the handshake.
  EXPECT_FALSE(events.next(server.record.NOTIFYEVENT, 100ms));

  Endpoint synchronous(0);
  trust(synchronous, testCertificates().otherCa);
  // Opened with a third argument of 0, the same failure is returned by the open call itself
  // instead of arriving as a packet.
  EXPECT_EQ(synchronous.open("localhost", server.port, 0), err::kSslVerifyFailed);

  // Without the check against the CA roots the same server is accepted.
  Endpoint trusting(0);
  trust(trusting, testCertificates().otherCa);
  trusting.options->DONTVERIFYREMOTECERTIFICATEWITHCAROOT = 1;
  ASSERT_EQ(trusting.open("localhost", server.port), 0);
  EXPECT_EQ(events.packet(trusting.record).PACKETTYPE, packet::kOpened);
}

// A server that speaks only TLS 1.1 (OpenSSL's own s_server), which the
// default settings refuse: the open fails at once as a failed handshake,
// not as a timeout.
TEST_F(NetTls, AServerOfAnOldTlsVersionFailsTheHandshake) {
  Endpoint probe(1);  // a free port, given back at once
  ASSERT_EQ(probe.listen(), 0);
  const std::uint16_t port = probe.port;
  // The listener was only needed to find a free port number; it is aborted and its SOCKID cleared
  // before s_server takes the port.
  socketLibrary().NetConnectionClose(probe.record, 0, 0, close_action::kAbort);
  probe.record.SOCKID = 0;
  // It ends with the test however that ends (killed by a time limit):
  // timeout passes the SIGTERM on to the server.
  rt::ChildProgram serving;
  // The time limit in seconds is the scaled 20 seconds taken from milliseconds, and -naccept 1
  // makes s_server leave after one connection.
  serving.arguments = {"/usr/bin/timeout",
                       std::to_string(rt::testing::scaled(20s).count() / 1000),
                       "openssl",
                       "s_server",
                       "-accept",
                       "127.0.0.1:" + std::to_string(port),
                       "-tls1_1",
                       "-cipher",
                       "DEFAULT:@SECLEVEL=0",
                       "-naccept",
                       "1",
                       "-cert",
                       testCertificates().serverCert,
                       "-key",
                       testCertificates().serverKey};
  // Error output shares the pipe, so the loop below sees s_server's ACCEPT line, or the end of
  // input if it fails to start.
  serving.output = rt::ChildProgram::Output::kPipeWithErrors;
  serving.endSignal = SIGTERM;
  const rt::StartedChild serverProcess = rt::startEndingWithThisProcess(serving);
  ASSERT_GT(serverProcess.pid, 0);
  FILE* server = fdopen(serverProcess.output, "r");
  ASSERT_NE(server, nullptr);
  const auto closeServer = [&] {
    std::fclose(server);
    waitpid(serverProcess.pid, nullptr, 0);
  };
  char line[256] = {};
  bool ready = false;
  // Reads until a line starts with ACCEPT; if the pipe ends first, the server is reaped and the
  // test is skipped.
  while (!ready && std::fgets(line, sizeof line, server) != nullptr)
    ready = std::string(line).rfind("ACCEPT", 0) == 0;
  if (!ready) {
    closeServer();
    GTEST_SKIP() << "openssl s_server would not serve TLS 1.1 here";
  }
  trust(client, testCertificates().ca);
  const auto started = std::chrono::steady_clock::now();
  // The open returns 0 and the refused handshake comes back as kOpenFailed with kSslConnectFailed;
  // the time bound shows it did not wait for a time-out.
  ASSERT_EQ(client.open("localhost", port), 0);
  const PacketRecord failed = events.packet(client.record);
  EXPECT_EQ(failed.PACKETTYPE, packet::kOpenFailed);
  EXPECT_EQ(failed.NETERROR, err::kSslConnectFailed);
  // The server hangs up on the offer: a reason only when OpenSSL gave one.
  EXPECT_NE(failed.SSLERROR, kCertificateVerifyFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  closeServer();
}

TEST_F(NetTls, NameMismatchIsLeftToTheOwnersCommonNameCheck) {
  // The library verifies the chain only: a certificate for another name opens,
  // and its subject tells the owner that it does not name the server.
  openTls("127.0.0.1", testCertificates().ca, false);
  opened();
  std::string subject = serverCertificateSubject(client);
  EXPECT_NE(subject.find("/CN=localhost"), std::string::npos);
  EXPECT_EQ(subject.find("/CN=127.0.0.1"), std::string::npos);
}

TEST_F(NetTls, PlainConnectionSwitchesToTlsOnBothSides) {
  openTls("localhost", testCertificates().ca, true);
  PacketRecord accepted = opened();
  std::int32_t closing = 0;
  // On a connection that is still plain the call succeeds but reports no details.
  ASSERT_EQ(socketLibrary().NetConnectionSSLGetRemoteCerticate(client.record, 0, 0, closing), 0);
  EXPECT_EQ(client.options->REMOTECERTIFICATEHAVEDETAILS, 0) << "plain so far";

  ASSERT_EQ(client.send("STARTTLS\r\n"), 0);
  EXPECT_EQ(events.data(server.record, 10), "STARTTLS\r\n");
  // The server sends its reply in plain text before starting TLS, and the client reads it before
  // switching, so the reply is not taken for handshake data.
  ASSERT_EQ(server.send("220 go ahead\r\n", accepted.ONSOCKET, accepted.SOCKID), 0);
  ASSERT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(server.record, accepted.ONSOCKET,
                                                        accepted.SOCKID),
            0);
  EXPECT_EQ(events.data(client.record, 14), "220 go ahead\r\n");
  ASSERT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(client.record, 0, 0), 0);
  EXPECT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(client.record, 0, 0), err::kSslGeneral)
      << "a second switch while one runs";
  // When each handshake ends, both sides get kOpened again, now on the encrypted connection.
  EXPECT_EQ(events.packet(client.record).PACKETTYPE, packet::kOpened);
  EXPECT_EQ(events.packet(server.record).PACKETTYPE, packet::kOpened);

  EXPECT_EQ(serverCertificateSubject(client), "/O=Varneta/CN=localhost");
  ASSERT_EQ(client.send("EHLO again\r\n"), 0);
  EXPECT_EQ(events.data(server.record, 12), "EHLO again\r\n");
}

TEST_F(NetTls, VerificationFailureWhileSwitchingClosesTheConnection) {
  openTls("localhost", testCertificates().otherCa, true);
  PacketRecord accepted = opened();
  ASSERT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(server.record, accepted.ONSOCKET,
                                                        accepted.SOCKID),
            0);
  // The switch call succeeds; the verification failure arrives later as a remote close on the
  // client and also ends the server's side.
  ASSERT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(client.record, 0, 0), 0);
  PacketRecord closed = events.packet(client.record);
  EXPECT_EQ(closed.PACKETTYPE, packet::kRemoteClosed);
  EXPECT_EQ(closed.SSLERROR, kCertificateVerifyFailed);
  EXPECT_EQ(events.packet(server.record).PACKETTYPE, packet::kRemoteClosed);
}

// The server agreed to switch and then says nothing: the client gives up
// after its own inactivity limit (half a second here), not after 30 seconds.
TEST_F(NetTls, ASilentPeerAfterTheSwitchEndsAtTheInactivityLimit) {
  client.record.INACTIVETIMEOUT = 50;  // hundredths
  openTls("localhost", testCertificates().ca, true);
  opened();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(socketLibrary().NetConnectionSSLSwitchToSSL(client.record, 0, 0), 0);
  // Idle packets may come before the close and are skipped below; each wait is bounded at 10
  // seconds.
  PacketRecord ended = events.packet(client.record, 10s);
  while (ended.PACKETTYPE == packet::kIdle) ended = events.packet(client.record, 10s);
  EXPECT_EQ(ended.PACKETTYPE, packet::kRemoteClosed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(NetTls, CertificateDetailsAreNotGivenWhileClosing) {
  openTls("localhost", testCertificates().ca, false);
  opened();
  // After a graceful close has been asked for, the certificate call still returns 0 but reports
  // closing as 1.
  ASSERT_EQ(socketLibrary().NetConnectionClose(client.record, 0, 0, close_action::kClose), 0);
  std::int32_t closing = 0;
  ASSERT_EQ(socketLibrary().NetConnectionSSLGetRemoteCerticate(client.record, 0, 0, closing), 0);
  EXPECT_EQ(closing, 1);
}

TEST_F(NetTls, LocalFilesThatCannotBeUsedFailTheOpen) {
  struct Case {
    const char* what;
    std::string certificate;
    std::string key;
    std::string passphrase;
    std::int32_t error;
  };
  const auto& files = testCertificates();
  // Each case pairs certificate, key and pass phrase with the error the listen must return; the
  // last shows that the locked key opens with its pass phrase.
  const Case cases[] = {
      {"certificate missing", "missing.pem", files.serverKey, "", err::kSslCertificateLoad},
      {"key under another pass phrase", files.serverCert, files.lockedKey, "otra",
       err::kSslPrivateKeyLoad},
      {"key of another certificate", files.serverCert, files.otherKey, "", err::kSslKeyMismatch},
      {"key under its pass phrase", files.serverCert, files.lockedKey, "secreto", 0},
  };
  for (const Case& c : cases) {
    Endpoint listener(1);
    listener.record.SSL = 1;
    setFieldText(listener.options->CERTIFICATEFILE, c.certificate);
    setFieldText(listener.options->PRIVATEKEYFILE, c.key);
    setFieldText(listener.options->PASSPHRASE, c.passphrase);
    EXPECT_EQ(listener.listen(), c.error) << c.what;
    // SOCKID is cleared only after a failed listen; a successful listener keeps its id.
    if (c.error != 0) listener.record.SOCKID = 0;
  }

  // A CA file holding text that is not a certificate makes the client's open return
  // kSslCaRootLoad.
  std::FILE* garbage = std::fopen("garbage.pem", "w");
  std::fputs("not a certificate\n", garbage);
  std::fclose(garbage);
  trust(client, "garbage.pem");
  EXPECT_EQ(client.open("localhost", 25), err::kSslCaRootLoad);
  client.record.SOCKID = 0;
}

}  // namespace
}  // namespace rt::net
