#pragma once

// Test-time release infrastructure: a certificate authority and a loopback HTTPS server made with
// openssl and Python, minisign keys and signatures made with the minisign tool.

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace rurored::updater_testing {

namespace fs = std::filesystem;

// Runs a tool found on PATH, its output discarded; its exit status.
inline int run_tool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void must_run(const std::vector<std::string>& argv) {
  if (run_tool(argv) != 0) throw std::runtime_error("test tool failed: " + argv[0] + " " + argv[1]);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("bad base64 in test");
  }
  out.resize(length);
  return out;
}

// A directory removed with its contents at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "rurored-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// A minisign key pair without a password.
struct KeyPair {
  fs::path public_file;
  fs::path secret_file;
  // The packaged setting: base64 of the public-key file.
  [[nodiscard]] std::string setting() const { return base64(read_file(public_file)); }

  static KeyPair make(const fs::path& dir, const std::string& name) {
    KeyPair key{dir / (name + ".pub"), dir / (name + ".key")};
    must_run({"minisign", "-G", "-W", "-f", "-p", key.public_file.string(), "-s",
              key.secret_file.string()});
    return key;
  }

  // The manifest's "signature": base64 of the minisign signature file of `file`.
  [[nodiscard]] std::string sign(const fs::path& file, const std::string& trusted_comment,
                                 bool legacy = false) const {
    const fs::path sig = file.string() + ".minisig";
    std::vector<std::string> argv{"minisign", "-S",           "-s", secret_file.string(),
                                  "-m",       file.string(),  "-x", sig.string(),
                                  "-t",       trusted_comment};
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    must_run(argv);
    return base64(read_file(sig));
  }
};

// The loopback HTTPS server with a certificate from a test-only authority.
class ReleaseServer {
 public:
  explicit ReleaseServer(fs::path dir) : dir_(std::move(dir)) {
    make_certificates();
    routes_ = dir_ / "routes.json";
    set_routes(nlohmann::json::object());
    start();
  }
  ~ReleaseServer() {
    if (keeper_ >= 0) close(keeper_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  [[nodiscard]] fs::path ca_file() const { return dir_ / "ca.pem"; }
  [[nodiscard]] std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Replaces the scripted routes; the server reads them on every request.
  void set_routes(const nlohmann::json& routes) const {
    write_file(dir_ / "routes.json.next", routes.dump());
    fs::rename(dir_ / "routes.json.next", routes_);
  }
  // The paths requested so far, in order.
  [[nodiscard]] std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::istringstream log(read_file(routes_.string() + ".log"));
    for (std::string line; std::getline(log, line);) out.push_back(line);
    return out;
  }

 private:
  void make_certificates() {
    const auto p = [&](const char* name) { return (dir_ / name).string(); };
    must_run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
              "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj",
              "/CN=Rurored test authority"});
    must_run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
              "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    write_file(dir_ / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    must_run({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey",
              p("ca.key"), "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile",
              p("ext.cnf")});
  }

  void start() {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<std::string> argv{"python3", RURORED_HTTPS_SERVER_SCRIPT,
                                  (dir_ / "server.pem").string(), (dir_ / "server.key").string(),
                                  routes_.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    keeper_ = in[1];  // the server ends when this closes, even if the test dies
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("could not start the test server");
    }
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the test server did not report its port");
  }

  fs::path dir_;
  fs::path routes_;
  pid_t pid_ = -1;
  int keeper_ = -1;
  int port_ = 0;
};

// The private directory under `parent` of a download that has written the first bytes of its file
// `name`, once there is one (the download runs elsewhere); none after some 20 s.
inline std::optional<fs::path> partial_download(const fs::path& parent, const std::string& name) {
  for (int i = 0; i < 1000; ++i) {
    for (const auto& d : fs::directory_iterator(parent)) {
      std::error_code ec;
      if (fs::file_size(d.path() / name, ec) > 0) return d.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// A small program that stands in for an AppImage (appimage_standin_main.cpp), with the AppImage
// magic patched into its ELF header; `marker` tells two of them apart.
inline std::string appimage_standin(std::string_view marker) {
  std::string bytes = read_file(RURORED_APPIMAGE_STANDIN);
  bytes[8] = 'A';
  bytes[9] = 'I';
  bytes[10] = 2;
  bytes += marker;  // trailing bytes that tell two stand-ins apart
  return bytes;
}

}  // namespace rurored::updater_testing
