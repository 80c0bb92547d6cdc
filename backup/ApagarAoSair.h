#pragma once

#include <filesystem>
#include <system_error>

namespace vantor {

// Deletes one file when the scope ends, however it ends; a missing file or a
// failed delete is ignored. Never follows a link (a link is removed itself).
class ApagarAoSair {
 public:
  explicit ApagarAoSair(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {}
  ~ApagarAoSair() {
    std::error_code ignorado;
    std::filesystem::remove(arquivo_, ignorado);
  }
  ApagarAoSair(const ApagarAoSair&) = delete;
  ApagarAoSair& operator=(const ApagarAoSair&) = delete;

 private:
  std::filesystem::path arquivo_;
};

}  // namespace vantor
