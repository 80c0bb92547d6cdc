/*
 * Finds the process's helper threads by listing its tasks in /proc and matching each one's kernel
 * name; a thread that ends during the listing is skipped, so the result is a snapshot.
 */
#include "midia/rtc/ThreadsAuxiliaresGst.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vantor::rtcgst {

bool xlThreadAuxiliar(std::string_view nome) {
  return nome.starts_with("webrtcbin") || nome == "SCTP timer" || nome == "SCTP iterator";
}

std::vector<std::int64_t> xoThreadsAuxiliares() {
  std::vector<std::int64_t> tids;
  DIR* pasta = opendir("/proc/self/task");
  if (pasta == nullptr) return tids;
  while (const dirent* entrada = readdir(pasta)) {
    char* fim = nullptr;
    const long tid = std::strtol(entrada->d_name, &fim, 10);
    // Skips . and .., where strtol reads no digit and fim stays at the start.
    if (tid <= 0 || fim == entrada->d_name || *fim != '\0') continue;
    const std::string caminho = std::string("/proc/self/task/") + entrada->d_name + "/comm";
    const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended meanwhile
    char nome[32];
    const ssize_t n = read(fd, nome, sizeof nome);
    close(fd);
    if (n <= 0) continue;
    std::string_view texto(nome, static_cast<std::size_t>(n));
    // comm ends in a newline, which would make "SCTP timer" fail the exact comparison.
    if (texto.ends_with('\n')) texto.remove_suffix(1);
    if (xlThreadAuxiliar(texto)) tids.push_back(tid);
  }
  closedir(pasta);
  return tids;
}

}  // namespace vantor::rtcgst
