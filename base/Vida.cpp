/*
 * Ties the running of wrapped callbacks to a state that they share with the owner and that
 * outlives it. A wrapper registers its thread under the mutex before running and leaves the list
 * afterwards; the end of the life sets its flag under the same mutex, then waits for the entries
 * of other threads to go. Pending tasks are counted apart from this, from the wrapping on.
 */
#include "base/Vida.h"

#include <algorithm>
#include <utility>

namespace vantor {

namespace {

using detalhe::EstadoVida;

// A guarded call under way on this thread; `entrou` false once the life ended.
class Entrada {
 public:
  explicit Entrada(EstadoVida& estado) : estado(estado) {
    std::lock_guard<std::mutex> trava(estado.trava);
    entrou = !estado.encerrada;
    // Check and registration share one lock, so the end either finds this entry and waits for it,
    // or has already shut it out.
    if (entrou) estado.executando.push_back(std::this_thread::get_id());
  }
  ~Entrada() {
    if (!entrou) return;
    std::lock_guard<std::mutex> trava(estado.trava);
    auto& lista = estado.executando;
    // Erases a single entry: nested guarded calls list the same thread several times, and the
    // outer one must stay listed.
    lista.erase(std::find(lista.begin(), lista.end(), std::this_thread::get_id()));
    estado.mudou.notify_all();
  }
  Entrada(const Entrada&) = delete;
  Entrada& operator=(const Entrada&) = delete;

  bool entrou = false;

 private:
  EstadoVida& estado;
};

// A task counted as pending until it ran or went unrun.
struct Pendencia {
  explicit Pendencia(std::shared_ptr<EstadoVida> estado) : estado(std::move(estado)) {
    std::lock_guard<std::mutex> trava(this->estado->trava);
    ++this->estado->pendentes;
  }
  ~Pendencia() {
    std::lock_guard<std::mutex> trava(estado->trava);
    --estado->pendentes;
    estado->mudou.notify_all();
  }
  Pendencia(const Pendencia&) = delete;
  Pendencia& operator=(const Pendencia&) = delete;

  std::shared_ptr<EstadoVida> estado;
};

}  // namespace

Vida::Vida() : estado(std::make_shared<EstadoVida>()) {}

Vida::~Vida() { xEncerrar(); }

Ficha Vida::xoFicha() const { return Ficha(estado); }

void Vida::xCancelar() { estado->cancelada = true; }

void Vida::xRetomar() {
  std::lock_guard<std::mutex> trava(estado->trava);
  if (!estado->encerrada) estado->cancelada = false;
}

void Vida::xEncerrar() {
  std::unique_lock<std::mutex> trava(estado->trava);
  if (estado->encerrada) return;
  estado->encerrada = true;
  estado->cancelada = true;
  const std::thread::id eu = std::this_thread::get_id();
  estado->mudou.wait(trava, [this, eu] {
    const auto& lista = estado->executando;
    // With A calling, the list {A, A} passes at once and {A, B} waits until B leaves.
    return std::all_of(lista.begin(), lista.end(), [eu](std::thread::id id) { return id == eu; });
  });
}

bool Vida::xlCancelada() const { return estado->cancelada.load(); }

bool Vida::xlEncerrada() const {
  std::lock_guard<std::mutex> trava(estado->trava);
  return estado->encerrada;
}

bool Vida::xlOcupada() const {
  std::lock_guard<std::mutex> trava(estado->trava);
  return estado->pendentes > 0;
}

void Vida::xEsperar() const {
  std::unique_lock<std::mutex> trava(estado->trava);
  estado->mudou.wait(trava, [this] { return estado->pendentes == 0; });
}

std::function<void()> Ficha::xoTarefa(std::function<void()> tarefa) const {
  // std::function needs a copyable target, so the count sits behind a shared_ptr and copies of the
  // wrapper count as one task.
  auto pendencia = std::make_shared<Pendencia>(estado);
  return [estado = estado, pendencia = std::move(pendencia), tarefa = std::move(tarefa)]() mutable {
    {
      Entrada entrada(*estado);
      if (entrada.entrou && tarefa) tarefa();
      // What the task holds goes while it still counts as running.
      tarefa = nullptr;
    }
    // Comes after the block, so that the captures are gone before the task stops counting; a
    // wrapper that lingers after its run no longer keeps the life busy.
    pendencia.reset();
  };
}

std::function<void()> Ficha::xoGuardar(std::function<void()> acao) const {
  return [estado = estado, acao = std::move(acao)] {
    Entrada entrada(*estado);
    if (entrada.entrou && acao) acao();
  };
}

}  // namespace vantor
