#include "midia/DespachoRtc.h"

namespace vantor {

DespachoRtc::DespachoRtc() : estado_(std::make_shared<Estado>()) {
  // A thread of its own: the library calls back on its threads, which must not block.
  thread_ = std::thread(&DespachoRtc::xLaco, estado_);
  idThread = thread_.get_id();
}

DespachoRtc::~DespachoRtc() { xParar(); }

void DespachoRtc::xAdicionar(std::function<void()> tarefa) {
  {
    std::lock_guard<std::mutex> trava(estado_->mutex);
    if (estado_->parar) return;
    estado_->fila.push_back(std::move(tarefa));
  }
  estado_->cv.notify_one();
}

void DespachoRtc::xAguardarOcioso() {
  if (xlNaThread()) return;
  std::unique_lock<std::mutex> trava(estado_->mutex);
  estado_->cvOcioso.wait(trava, [this] { return !estado_->executando; });
}

void DespachoRtc::xParar() {
  std::deque<std::function<void()>> descartadas;
  {
    std::unique_lock<std::mutex> trava(estado_->mutex);
    estado_->parar = true;
    descartadas.swap(estado_->fila);
  }
  estado_->cv.notify_one();
  descartadas.clear();
  if (!thread_.joinable()) return;
  if (xlNaThread()) {
    // The owner let go from one of our own tasks: the loop ends after it.
    thread_.detach();
    return;
  }
  thread_.join();
}

void DespachoRtc::xLaco(std::shared_ptr<Estado> estado) {
  std::unique_lock<std::mutex> trava(estado->mutex);
  for (;;) {
    estado->cv.wait(trava, [&] { return estado->parar || !estado->fila.empty(); });
    if (estado->parar) break;
    std::function<void()> tarefa = std::move(estado->fila.front());
    estado->fila.pop_front();
    estado->executando = true;
    trava.unlock();
    tarefa();
    tarefa = nullptr;
    trava.lock();
    estado->executando = false;
    estado->cvOcioso.notify_all();
  }
}

}  // namespace vantor
