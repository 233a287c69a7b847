// A hostile client on the pipe of a real `brenvik run`: each line gets its answer on the same
// connection, which then goes on serving, and nothing the client sends becomes a log line of its own.
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"

namespace brenvik {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// What a client would like to read as a line of the service's own: a time stamp of its choosing.
const std::string kForgedStamp = "2001-01-01 00:00:00.000";
// Both parts count towards lengths further down: the stamp has 23 characters and " FORGED" has 7,
// so this text is 30 bytes long.
const std::string kForged = kForgedStamp + " FORGED";

// nested(3) gives "[[[]]]". It is built as plain text, so any depth costs only memory and no
// recursion.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The document travels as a JSON string, so its own brackets and numbers are quoted text to the
// request decoder and are judged only when the config is read. Faults found there come back with
// the request's id and a "config:" prefix.
std::string startLine(int id, const std::string& documentText) {
  return json({{"id", id}, {"method", "start"}, {"config", documentText}}).dump();
}

std::string startLine(int id, const json& document) {
  return startLine(id, document.dump());
}

// An engine document of one VLESS outbound with the given stream settings.
json withStream(const json& outbound) {
  const json server = {{"address", "192.0.2.10"}, {"port", 443}, {"users", {{{"id", "hostile-user"}}}}};
  json vless = {{"tag", "exit"}, {"protocol", "vless"}, {"settings", {{"vnext", {server}}}}};
  // update() replaces members of the same name and adds the others. Names compare by case here, so
  // a "StreamSettings" is added exactly as spelled, and a given "tag" replaces "exit".
  vless.update(outbound);
  return {{"outbounds", json::array({vless})}};
}

std::string awgUapi(const std::string& extraLines) {
  return "private_key=" + std::string(64, 'e') + "\n" + extraLines + "public_key=" + std::string(64, 'f') +
         "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n";
}

struct HostileLine {
  std::string what;
  std::string line;
  json answer;
};

// The order matters: ids run from 1 to 19, and the accepted start (17) comes right before the stop
// (18), so the tunnel is down again by the end. An expected answer without an id means that the
// whole line failed to decode; one with an id means that the request was read and its content
// refused.
std::vector<HostileLine> hostileLines() {
  const json badRequest = {{"error", "bad request"}};
  const auto failed = [](int id, const std::string& error) { return json{{"error", error}, {"id", id}}; };
  std::vector<HostileLine> lines;
  lines.push_back({"a request nested 20,000 deep",
                   R"({"id":1,"method":"version","split":)" + nested(20000) + "}", badRequest});
  // Only the text inside "config" is deep. The request line itself has a single level, so it
  // decodes and the answer can carry id 2.
  lines.push_back(
      {"a start whose routing is nested 20,000 deep",
       // Kept as text: a tree this deep would overflow the test's own stack.
       startLine(2, R"({"outbounds":[{"protocol":"freedom"}],"routing":{"rules":)" + nested(20000) + "}}"),
       failed(2, "config: nested deeper than 64 levels")});
  lines.push_back({"1e400 in split", R"({"id":3,"method":"version","split":1e400})", badRequest});
  lines.push_back({"1e400 in mtu", R"({"id":4,"method":"startAwg","mtu":1e400})", badRequest});
  // Sent as an object, the config is part of the line's own JSON, so the number fails the whole
  // line and the id is lost. The next case sends the same number inside a text and gets an answer
  // with its id.
  lines.push_back(
      {"1e400 in a config sent as an object",
       R"({"id":5,"method":"start","config":{"outbounds":[{"protocol":"freedom","port":1e400}]}})",
       badRequest});
  lines.push_back({"1e400 inside the config text",
                   R"({"id":6,"method":"start","config":"{\"outbounds\":[{\"protocol\":\"freedom\",)"
                   R"(\"settings\":{\"port\":1e400}}]}"})",
                   failed(6, "config: number overflow parsing '1e400'")});
  // The name check has to ignore case, while the error repeats each name as the client spelled it.
  // The three cases after this one vary the case of other names in the same way.
  lines.push_back(
      {"an outbound's own StreamSettings",
       startLine(7, withStream({{"StreamSettings", {{"tlsSettings", {{"masterKeyLog", "/tmp/k"}}}}}})),
       failed(7, "config: outbounds[0].StreamSettings.tlsSettings.masterKeyLog not allowed")});
  lines.push_back(
      {"CertificateFile",
       startLine(
           8, withStream({{"streamSettings",
                           {{"tlsSettings", {{"certificates", {{{"CertificateFile", "/etc/shadow"}}}}}}}}})),
       failed(8,
              "config: outbounds[0].streamSettings.tlsSettings.certificates[0].CertificateFile "
              "not allowed")});
  lines.push_back(
      {"KEYFILE",
       startLine(9, withStream({{"streamSettings",
                                 {{"TLSSETTINGS", {{"certificates", {{{"KEYFILE", "/root/k"}}}}}}}}})),
       failed(9, "config: outbounds[0].streamSettings.TLSSETTINGS.certificates[0].KEYFILE not allowed")});
  lines.push_back(
      {"masterkeylog",
       startLine(10, withStream({{"streamSettings", {{"tlsSettings", {{"masterkeylog", "/tmp/k"}}}}}})),
       failed(10, "config: outbounds[0].streamSettings.tlsSettings.masterkeylog not allowed")});
  json ruleFile = withStream(json::object());
  ruleFile["routing"] = {
      {"rules", {{{"type", "field"}, {"domain", {"ext:../x:y"}}, {"outboundTag", "exit"}}}}};
  lines.push_back({"ext:../x:y in a rule", startLine(11, ruleFile),
                   failed(11, "config: routing.rules[0].domain[0] not allowed")});
  // The first server is a plain string and the second an object, so the expected path says
  // servers[1]: the index counts every entry, whatever its form.
  json dnsFile = withStream(json::object());
  dnsFile["dns"] = {{"servers", {"1.1.1.1", {{"address", "8.8.8.8"}, {"domains", {"ext:../x:y"}}}}}};
  lines.push_back({"ext:../x:y in a DNS server's domains", startLine(12, dnsFile),
                   failed(12, "config: dns.servers[1].domains[0] not allowed")});
  lines.push_back({"CR/LF inside an address and a DNS entry",
                   json({{"id", 13},
                         {"method", "startAwg"},
                         {"uapi", awgUapi("")},
                         {"addresses", {"10.8.0.2/32\r\n" + kForged}},
                         {"dns", {"1.1.1.1\r\n" + kForged}}})
                       .dump(),
                   failed(13, "awg: no IPv4 address")});
  // The refused protocol is repeated in the error with its CR and LF. JSON escapes them, so the
  // answer is still one line on the pipe, and parsing it gives back the raw characters expected
  // here.
  lines.push_back({"CR/LF inside a protocol",
                   startLine(14, {{"outbounds", {{{"protocol", "vless\r\n" + kForged}}}}}),
                   failed(14, "config: outbound vless\r\n" + kForged + " not allowed")});
  // A bad value is left out of the error, which names only the key and the line. In the next case
  // the bad part is the key itself, and that one is repeated.
  lines.push_back({"CR inside a UAPI value",
                   json({{"id", 15},
                         {"method", "startAwg"},
                         {"uapi", awgUapi("jc=4\r" + kForged + "\n")},
                         {"addresses", {"10.8.0.2/32"}}})
                       .dump(),
                   failed(15, "awg config: line 2: bad value for jc")});
  lines.push_back({"CR inside a UAPI key",
                   json({{"id", 16},
                         {"method", "startAwg"},
                         {"uapi", awgUapi("jc\r" + kForged + "=4\n")},
                         {"addresses", {"10.8.0.2/32"}}})
                       .dump(),
                   failed(16, "awg config: line 2: unknown device key jc\r" + kForged)});
  // A document the engine takes, with an outbound tag and a server name that try to end their lines.
  json tagged = withStream({{"tag", "exit\r\n" + kForged}});
  tagged["outbounds"][0]["settings"]["vnext"][0]["address"] = "evil:\r\n" + kForged;
  // U+2028 is a line separator that is neither CR nor LF, so escaping those two alone would let it
  // through to the log.
  tagged["dns"] = {{"servers", {"1.1.1.1\u2028" + kForged}}};
  lines.push_back({"CR/LF inside an outbound tag and a host name", startLine(17, tagged),
                   json{{"id", 17}, {"ok", true}}});
  lines.push_back({"stop", R"({"id":18,"method":"stop"})", json{{"id", 18}, {"ok", true}}});
  // "hello\r\n" is 7 bytes and the forged text 30, so 999,963 letters fill the note up to exactly
  // 1,000,000 bytes.
  lines.push_back({"a note of 1,000,000 bytes",
                   json({{"id", 19},
                         {"method", "note"},
                         {"note", "hello\r\n" + kForged + std::string(1000000 - 7 - kForged.size(), 'n')}})
                       .dump(),
                   json{{"id", 19}, {"ok", true}}});
  return lines;
}

class HostileClientServiceTest : public testing::ServiceTestEnv {};

TEST_F(HostileClientServiceTest, EachLineGetsItsAnswerAndTheConnectionGoesOn) {
  std::filesystem::create_directories(simDir());
  const std::string path = root() + "/ZelmorTunnel";
  // The variable has to be set before the child is spawned, since the child gets its environment
  // at that moment.
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  // Waiting for this line keeps the client from connecting before the socket exists.
  ASSERT_THAT(service.readLine(), HasSubstr("listening on " + path));
  {
    testing::PipeTestClient client(path);
    for (const HostileLine& hostile : hostileLines()) {
      const std::string answer = client.ask(hostile.line);
      // An empty answer stops the test here, because parsing it would throw and every later line
      // would fail for the same reason.
      ASSERT_FALSE(answer.empty()) << hostile.what << ": the connection ended";
      EXPECT_EQ(json::parse(answer), hostile.answer) << hostile.what;
      // This second request proves that the connection survived and that answers are still in
      // step: a stray extra line from the hostile request would be read here instead. The text is
      // compared raw, so the form of the answer counts too.
      EXPECT_EQ(client.ask(R"({"id":99,"method":"version"})"), R"({"id":99,"version":"2.5.0"})")
          << hostile.what;
    }
  }
  {
    // A fresh connection shows that the stop took effect and that none of the refused starts left
    // an error in the status.
    testing::PipeTestClient later(path);
    EXPECT_EQ(later.ask(R"({"id":1,"method":"status"})"), R"({"id":1,"state":"disconnected"})");
  }
  service.kill(SIGTERM);
  // The log is read only after the process has ended, so whatever it wrote on its way out is
  // checked as well.
  EXPECT_EQ(service.wait(), 0) << "the service stayed up to the end";
  unsetenv("ZELMOR_PIPE");

  const std::string text = logText();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*)");
  std::istringstream lines(text);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // regex_match has to cover the whole line, so a piece of client text that broke off into its
    // own line would fail for want of a stamp. The forged stamp would satisfy the pattern, which
    // is why the next check rules it out by value.
    EXPECT_TRUE(std::regex_match(line, stamped)) << line.substr(0, 200);
    EXPECT_NE(line.rfind(kForgedStamp, 0), 0u) << line.substr(0, 200);
  }
  // An empty log would pass the loop without a single check.
  EXPECT_GT(count, 0u);
  // The client's stamp shows only inside a line, behind the escape of what came before it.
  std::size_t shown = 0;
  for (std::size_t at = text.find(kForgedStamp); at != std::string::npos;
       at = text.find(kForgedStamp, at + 1)) {
    ++shown;
    // These two characters are a backslash and a letter as they stand in the log, not a control
    // character. The escape of U+2028 takes six characters, hence the longer look back.
    const std::string before = text.substr(at - 2, 2);
    EXPECT_TRUE(before == "\\n" || before == "\\r" || text.substr(at - 6, 6) == "\\u2028")
        << text.substr(at - 40, 80);
  }
  EXPECT_GE(shown, 8u);  // address, DNS entry, protocol (twice), UAPI key (twice), tag, host name, note

  // The note is logged cut.
  const auto messages = logMessages();
  const auto note = std::find_if(messages.begin(), messages.end(), [](const std::string& message) {
    return message.starts_with("app: hello");
  });
  ASSERT_NE(note, messages.end());
  // The cut counts bytes of the note as received: 7 for "hello\r\n", 30 for the forged text and
  // 4059 letters make 4096. Escaping comes after the cut, so the logged text is two characters
  // longer than that.
  EXPECT_EQ(*note, "app: hello\\r\\n" + kForged + std::string(4096 - 7 - kForged.size(), 'n') +
                       " [note cut at 4096 of 1000000 bytes]");
}

}  // namespace
}  // namespace brenvik
