// A kept file on Windows: named only while serve holds it, shared with no
// one, and sent to a socket by TransmitFile from any offset, head first.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/windows/overlapped_ptr.hpp>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/kept_file.h"

namespace qvapkg::testing {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

// The process id and a random number make the name, so tests that run side by side do not count
// each other's files.
fs::path FreshFolder() {
  const fs::path folder =
      fs::temp_directory_path() / ("qvapkg-kept-test-" + std::to_string(GetCurrentProcessId()) +
                                   "-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  return folder;
}

int FilesIn(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

// Both kept files live in one folder at once, so they must get different names. The inner block
// ends their lives before the folder is counted again.
TEST(KeptFileWin32Test, IsNamedOnlyWhileOpenAndSharedWithNoOne) {
  const fs::path folder = FreshFolder();
  {
    auto first = tool::KeptFile::Make(folder);
    auto second = tool::KeptFile::Make(folder);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first->Write(0, "kept"));
    EXPECT_EQ(FilesIn(folder), 2);
    for (const auto& entry : fs::directory_iterator(folder)) {
      // A plain read open must fail here, since the holder's handle shares the file with no one.
      std::ifstream other(entry.path(), std::ios::binary);
      EXPECT_FALSE(other.is_open()) << entry.path().string();
    }
  }
  EXPECT_EQ(FilesIn(folder), 0);
  fs::remove_all(folder);
}

// The head and a range of the file from an offset that is no multiple of
// anything, in slices as serve sends them, arrive whole and in order.
TEST(KeptFileWin32Test, SendsTheHeadThenTheRangeInSlices) {
  const fs::path folder = FreshFolder();
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string bytes(3'000'017, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  constexpr std::uint64_t kOffset = 4099;
  // The range takes three sends: two of 1,048,576 bytes and a last one of 902,865.
  constexpr std::uint32_t kSlice = 1 << 20;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3000017\r\n\r\n";
  {
    auto file = tool::KeptFile::Make(folder);
    ASSERT_NE(file, nullptr);
    // Filler ahead of the range: a send that ignored the offset would deliver these x's first.
    ASSERT_TRUE(file->Write(0, std::string(kOffset, 'x')));
    ASSERT_TRUE(file->Write(kOffset, bytes));

    asio::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::string received;
    const std::size_t total = head.size() + bytes.size();
    // The client has its own thread because accept() and context.run() block this one. It alone
    // touches received until join(), and a failed read empties the string so that the size check
    // below fails.
    std::thread client([&received, port = acceptor.local_endpoint().port(), total] {
      asio::io_context own;
      tcp::socket socket(own);
      socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      received.resize(total);
      boost::system::error_code error;
      asio::read(socket, asio::buffer(received), error);
      if (error) received.clear();
    });
    tcp::socket server = acceptor.accept();
    std::uint64_t sent = 0;
    std::string_view unsent_head = head;
    boost::system::error_code failure;
    // Each completion starts the next slice, so one send at a time is under way and the order
    // holds. The lambda refers to itself and to locals here, which must outlive context.run().
    std::function<void()> send_more = [&] {
      const auto count =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size() - sent, kSlice));
      // count is captured by value: the handler runs after this call of send_more has returned.
      asio::windows::overlapped_ptr overlapped(
          context, [&, count](boost::system::error_code error, std::size_t) {
            if (error) {
              failure = error;
              return;
            }
            // The head goes out with the first slice only.
            unsent_head = {};
            sent += count;
            if (sent < bytes.size()) send_more();
          });
      const unsigned long error = file->StartSend(
          static_cast<std::uintptr_t>(server.native_handle()), unsent_head, kOffset + sent, count,
          overlapped.get());
      // An error at the start means no completion will come from the system, so complete() passes
      // it to the handler. Otherwise release() gives up ownership, as the operation must stay
      // alive until its completion arrives.
      if (error != 0) {
        overlapped.complete(boost::system::error_code(static_cast<int>(error),
                                                      asio::error::get_system_category()),
                            0);
      } else {
        overlapped.release();
      }
    };
    send_more();
    // Returns once no send is outstanding, after the last slice or the first failure.
    context.run();
    client.join();
    EXPECT_FALSE(failure) << failure.message();
    EXPECT_EQ(sent, bytes.size());
    ASSERT_EQ(received.size(), head.size() + bytes.size());
    EXPECT_EQ(received.substr(0, head.size()), head);
    EXPECT_TRUE(received.substr(head.size()) == bytes);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qvapkg::testing
