#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace g2 {

// What the sharing server lets through to the G2 of the requests clients send, and how
// a request is named in log lines and reasons. Plain functions; any thread.

// Empty when aCommand (a client's command from its length field, without CRC, of class
// CMD_REQ) is a request the G2 answers: R 01, a slot or the system as its target, a
// sub-command the G2 knows. Otherwise why it is refused, for the log line. The G2
// answers a request of another R or target not at all, so such a request would hold
// the queue until it timed out.
std::string ClientRequestRefusal(const std::vector<uint8_t>& aCommand);

// A short name of the request in aMessage (from its length field; framed or not) with
// its first bytes, e.g. "the patch query of slot B (01 28 05 3C)".
std::string DescribeRequest(const std::vector<uint8_t>& aMessage, bool aFramed);

// "The command is N bytes long; a message to the G2 holds at most 65533 (...)": why a
// command longer than TG2SendMessage::kMaxUnframedSize cannot go to the G2.
std::string TooLongCommandText(size_t aSize);

}  // namespace g2
