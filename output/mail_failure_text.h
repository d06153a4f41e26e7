#pragma once
// What the mail windows' status line says when sending failed: the server's
// refusal with its code and text, the secure connection that could not be
// made and why, the file that could not be read, or the general words when
// the failure has no more to tell.
#include <string>
#include <string_view>
#include <vector>

#include "netlib/net_mail_send.h"

namespace output {

// Read inside the sender's ErrorTrap, before its own handling resets the
// state; `functionName` is the one ErrorTrap was given. `delivered` names the
// recipients of the messages of this sending that went out before the
// failure: the text then says so, and which messages the failure keeps from
// going out.
std::string mailFailureText(const netlib::NetMailSend& mail, std::string_view functionName,
                            const std::vector<std::string>& delivered = {});

// What the status line says when the user aborts with `unsent` (recipients)
// still queued, after the messages to `delivered` went out.
std::string mailAbortedText(const std::vector<std::string>& delivered,
                            const std::vector<std::string>& unsent);

}  // namespace output
