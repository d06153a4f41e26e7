/*
 * Implements the scripted socket library for tests. Each entry point first appends a Call to
 * calls_, then takes its result from the per-operation queue in scripts_, or 0 when none is
 * queued, so a test can both check what was asked and decide what is answered. The deliver family
 * plays the peer: it queues a packet in packets_ under the owner's NOTIFYEVENT and posts an event
 * to the owner's thread, and NetConnectionReceive later pops from that same queue. Event numbers
 * come from events_, bans from banned_, and listeners' rows from accepted_, keyed by the
 * listener's SOCKID.
 */
#include "platform/net/testing/fake_socket_library.h"

#include <algorithm>
#include <cstring>

namespace rt::net {

// Results queue per operation in call order: scripting 5 and then 7 makes the next two calls
// return 5 and 7, and the third falls back to 0.
void FakeSocketLibrary::scriptResult(std::string_view operation, std::int32_t result) {
  scripts_[std::string(operation)].push_back(result);
}

// Pops the oldest scripted result and returns nullopt when none is left, so callers can tell a
// scripted 0 apart from no script at all, as NetGetUniqueEvent needs.
std::optional<std::int32_t> FakeSocketLibrary::scripted(std::string_view operation) {
  auto it = scripts_.find(operation);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  std::int32_t result = it->second.front();
  it->second.erase(it->second.begin());
  return result;
}

std::int32_t FakeSocketLibrary::next(std::string_view operation) {
  return scripted(operation).value_or(0);
}

// Returns the new call so the caller can add data or ids once known; the reference holds only
// until the next record, since calls_ may reallocate.
FakeSocketLibrary::Call& FakeSocketLibrary::record(std::string_view operation, std::int32_t socket,
                                                   std::int32_t sockId, std::int32_t action) {
  Call& call = calls_.emplace_back();
  call.operation = operation;
  call.socket = socket;
  call.sockId = sockId;
  call.action = action;
  return call;
}

int FakeSocketLibrary::count(std::string_view operation) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const Call& c) { return c.operation == operation; }));
}

std::string FakeSocketLibrary::sent(std::int32_t sockId) const {
  std::string all;
  for (const Call& call : calls_) {
    if (call.operation == "NetConnectionSend" && (sockId == 0 || call.sockId == sockId)) {
      all += call.data;
    }
  }
  return all;
}

QueuedPacket FakeSocketLibrary::packetOf(const ConnectionRecord& owner, std::int32_t type) const {
  QueuedPacket packet;
  packet.type = type;
  packet.socket = owner.SOCKET;
  packet.sockId = owner.SOCKID;
  packet.fromIp = fieldText(owner.SERVER);
  return packet;
}

// The packet is queued before its event is posted, so it is already waiting when the owner is
// woken.
void FakeSocketLibrary::deliver(const ConnectionRecord& owner, QueuedPacket packet) {
  packets_.push(owner.NOTIFYEVENT, std::move(packet));
  postEvent(PostedEvent{owner.NOTIFYTHREAD, owner.NOTIFYEVENT + kPacketWaits});
}

void FakeSocketLibrary::deliverData(const ConnectionRecord& owner, std::string_view data,
                                    std::int32_t socket, std::int32_t sockId) {
  // A do-while, so empty data still delivers one empty packet; 40,000 bytes become packets of
  // 16,384, 16,384 and 7,232 bytes, each with its own event.
  do {
    QueuedPacket packet = packetOf(owner, packet::kData);
    if (socket != 0 || sockId != 0) {
      packet.socket = socket;
      packet.sockId = sockId;
    }
    std::size_t n = std::min<std::size_t>(data.size(), kMaxBinData);
    packet.data = std::string(data.substr(0, n));
    data.remove_prefix(n);
    deliver(owner, std::move(packet));
  } while (!data.empty());
}

void FakeSocketLibrary::deliverOpened(const ConnectionRecord& owner) {
  deliver(owner, packetOf(owner, packet::kOpened));
}

void FakeSocketLibrary::deliverRefused(const ConnectionRecord& owner) {
  QueuedPacket packet = packetOf(owner, packet::kOpenFailed);
  packet.netError = packet.winsockError = wsa::kConnectionRefused;
  deliver(owner, std::move(packet));
}

void FakeSocketLibrary::deliverOpenTimeout(const ConnectionRecord& owner) {
  QueuedPacket packet = packetOf(owner, packet::kOpenFailed);
  packet.winsockError = wsa::kTimedOut;
  deliver(owner, std::move(packet));
}

void FakeSocketLibrary::deliverRemoteClosed(const ConnectionRecord& owner,
                                            std::int32_t winsockError, std::int32_t sslError) {
  QueuedPacket packet = packetOf(owner, packet::kRemoteClosed);
  packet.winsockError = winsockError;
  packet.sslError = sslError;
  deliver(owner, std::move(packet));
}

void FakeSocketLibrary::deliverIdle(const ConnectionRecord& owner) {
  deliver(owner, packetOf(owner, packet::kIdle));
}

void FakeSocketLibrary::deliverNewConnection(const ConnectionRecord& owner, std::int32_t socket,
                                             std::int32_t sockId, std::string_view remoteIp) {
  // The row is kept under the listener's SOCKID, so NetConnectionGetServerConnections lists it
  // until a close of its id is recorded.
  ServerConnectionRow& row = accepted_[owner.SOCKID].emplace_back();
  setFieldText(row.REMOTEIP, remoteIp);
  row.SOCKET = socket;
  row.SOCKID = sockId;
  setFieldText(row.LOCALIP, "127.0.0.1");
  QueuedPacket packet = packetOf(owner, packet::kNewConnection);
  packet.socket = socket;
  packet.sockId = sockId;
  packet.fromIp = remoteIp;
  deliver(owner, std::move(packet));
}

void FakeSocketLibrary::postBare(const ConnectionRecord& owner, std::int32_t offset) {
  postEvent(PostedEvent{owner.NOTIFYTHREAD, owner.NOTIFYEVENT + offset});
}

void FakeSocketLibrary::setRemoteCertificate(std::string_view subject, std::string_view issuer) {
  subject_ = subject;
  issuer_ = issuer;
}

std::int32_t FakeSocketLibrary::NetGetUniqueEvent() {
  record("NetGetUniqueEvent");
  // A scripted result, even 0, takes the place of the pool, so scripting 0 makes the next request
  // look as if the pool ran out.
  std::optional<std::int32_t> event = scripted("NetGetUniqueEvent");
  return event ? *event : events_.take();
}

void FakeSocketLibrary::NetFreeUniqueEvent(std::int32_t event) {
  record("NetFreeUniqueEvent", 0, 0, event);
  // The owner's queued packets are dropped before its number goes back to the pool, so a later
  // owner given the same number never receives them.
  packets_.dropOwner(event);
  events_.give(event);
}

std::int32_t FakeSocketLibrary::NetConnectionOpen(ConnectionRecord& connection) {
  Call& call = record("NetConnectionOpen");
  call.data = fieldText(connection.SERVER);
  // Listeners and UDP records may open without a host or port; a client needs both, and is refused
  // before any scripted result is used.
  bool listener = connection.MODE == 1 || connection.UDPMODE != 0;
  if (!listener && (call.data.empty() || connection.PORT == 0)) return err::kHostNotSpecified;
  std::int32_t result = next("NetConnectionOpen");
  if (result != 0) return result;
  // On a scripted failure the record is left untouched; the n-th successful open gets SOCKET n,
  // SOCKID 1000+n and local port 49152+n, so the first gets 1, 1001 and 49153.
  ++lastSocket_;
  connection.SOCKET = lastSocket_;
  connection.SOCKID = 1000 + lastSocket_;
  setFieldText(connection.LOCALIP, "127.0.0.1");
  connection.LOCALPORT = 49152 + lastSocket_;
  call.socket = connection.SOCKET;
  call.sockId = connection.SOCKID;
  return 0;
}

std::int32_t FakeSocketLibrary::NetConnectionReceive(ConnectionRecord& connection,
                                                     PacketRecord& packet) {
  record("NetConnectionReceive", connection.SOCKET, connection.SOCKID);
  // Packets are popped from the owner's queue, so the packet may belong to any connection of that
  // owner; an empty queue gives err::kNoRequest.
  return packets_.pop(connection.NOTIFYEVENT, packet) ? 0 : err::kNoRequest;
}

std::int32_t FakeSocketLibrary::NetConnectionSend(ConnectionRecord& connection,
                                                  const PacketRecord& packet) {
  // For a TCP listener the target is the accepted client named in the packet; otherwise it is the
  // record's own connection.
  bool server = connection.MODE == 1 && connection.UDPMODE == 0;
  Call& call = record("NetConnectionSend", server ? packet.ONSOCKET : connection.SOCKET,
                      server ? packet.SOCKID : connection.SOCKID);
  // The call is recorded before the size check, so rejected sends still count in count() but carry
  // no data.
  std::int32_t check = checkSendable(packet);
  if (check != 0) return check;
  std::int32_t result = next("NetConnectionSend");
  if (result == 0) call.data.assign(packet.BINDATA, static_cast<std::size_t>(packet.BINDATALEN));
  return result;
}

std::int32_t FakeSocketLibrary::NetConnectionClose(ConnectionRecord& connection,
                                                   std::int32_t socket, std::int32_t sockId,
                                                   std::int32_t action) {
  record("NetConnectionClose", socket, sockId, action);
  std::int32_t result = next("NetConnectionClose");
  // Only a successful abort or release drops the connection's waiting packets; a plain close
  // leaves them to be received.
  if (result == 0 && (action == close_action::kAbort || action == close_action::kRelease)) {
    // A released connection's waiting packets go with it, as in the library.
    packets_.dropConnection(connection.NOTIFYEVENT,
                            sockId != 0 ? sockId : std::int32_t{connection.SOCKID});
  }
  return result;
}

std::int32_t FakeSocketLibrary::NetConnectionSSLSwitchToSSL(ConnectionRecord&, std::int32_t socket,
                                                            std::int32_t sockId) {
  record("NetConnectionSSLSwitchToSSL", socket, sockId);
  return next("NetConnectionSSLSwitchToSSL");
}

std::int32_t FakeSocketLibrary::NetConnectionSSLGetRemoteCerticate(ConnectionRecord& connection,
                                                                   std::int32_t socket,
                                                                   std::int32_t sockId,
                                                                   std::int32_t& closing) {
  record("NetConnectionSSLGetRemoteCerticate", socket, sockId);
  // closing is set before the scripted result, so even a failing call reports it; while closing,
  // the certificate options are left as they were.
  closing = certificateClosing_ ? 1 : 0;
  std::int32_t result = next("NetConnectionSSLGetRemoteCerticate");
  if (result != 0 || closing) return result;
  CertificateOptionsRecord* options =
      certificateOptionsFromHandle(connection.SSL_CERTIFICATEOPTIONSPOINTER_);
  if (options == nullptr) return err::kBadParameters;
  options->REMOTECERTIFICATEHAVEDETAILS = subject_.empty() ? 0 : 1;
  setFieldText(options->REMOTECERTIFICATESUBJECT, subject_);
  setFieldText(options->REMOTECERTIFICATEISSUER, issuer_);
  return 0;
}

std::int32_t FakeSocketLibrary::NetConnectionGetServerConnections(
    ConnectionRecord& connection, std::vector<ServerConnectionRow>& rows) {
  record("NetConnectionGetServerConnections", connection.SOCKET, connection.SOCKID);
  // The stored rows are copied and then filtered, so closes never change accepted_; the scripted
  // result comes last, so even a scripted failure returns the rows.
  rows = accepted_[connection.SOCKID];
  // Connections the owner closed or aborted are no longer listed.
  std::erase_if(rows, [&](const ServerConnectionRow& row) {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& call) {
      // Any recorded close of the row's id hides the row, whether or not it succeeded, except one
      // with kStopListening.
      return call.operation == "NetConnectionClose" && call.sockId == row.SOCKID &&
             call.action != close_action::kStopListening;
    });
  });
  return next("NetConnectionGetServerConnections");
}

std::int32_t FakeSocketLibrary::NetOptions(std::int32_t option, std::span<char> buffer) {
  Call& call = record("NetOptions", 0, 0, option);
  // The name is truncated to leave room for the terminator: a 4-byte buffer gets "fak" and a NUL.
  if (option == option::kLocalHostName) {
    if (buffer.empty()) return err::kBadParameters;
    std::string_view name = "fakehost";
    std::size_t n = std::min(name.size(), buffer.size() - 1);
    name.copy(buffer.data(), n);
    buffer[n] = '\0';
    return next("NetOptions");
  }
  // Other options read the socket and id from the first 8 bytes into the recorded call, then write
  // back the counts from setQueued: bytes into the first 4 only for kQueuedPacketsAndBytes,
  // packets into the next 4.
  if (buffer.size() < 8) return err::kBadStructureSize;
  std::memcpy(&call.socket, buffer.data(), 4);
  std::memcpy(&call.sockId, buffer.data() + 4, 4);
  if (option == option::kQueuedPacketsAndBytes) std::memcpy(buffer.data(), &queuedBytes_, 4);
  std::memcpy(buffer.data() + 4, &queuedPackets_, 4);
  return next("NetOptions");
}

std::int32_t FakeSocketLibrary::NetPing(std::string_view address, std::int32_t count) {
  record("NetPing", 0, 0, count).data = address;
  return next("NetPing");
}

void FakeSocketLibrary::NetBan(std::string_view address) {
  record("NetBan").data = address;
  banned_.add(std::string(address));
}

void FakeSocketLibrary::NetUnBan(std::string_view address) {
  record("NetUnBan").data = address;
  banned_.remove(std::string(address));
}

std::int32_t FakeSocketLibrary::NetIsBanned(std::string_view address) {
  record("NetIsBanned").data = address;
  return banned_.contains(std::string(address)) ? 1 : 0;
}

std::string FakeSocketLibrary::NetGetBanned() {
  record("NetGetBanned");
  return banned_.text();
}

void FakeSocketLibrary::NetCloseCallBackWindow() { record("NetCloseCallBackWindow"); }

}  // namespace rt::net
