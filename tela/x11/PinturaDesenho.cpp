/*
 * Turns the model's strokes into an array of pixels with cairo. Each stroke sets its colour,
 * builds a path according to its type letter and is stroked at the end of the loop; text is drawn
 * at once and skips that step. Strokes are painted in list order, so a later one covers an earlier
 * one. The finished surface is then copied into the returned vector.
 */
#include "tela/x11/PinturaDesenho.h"

#include "base/Texto.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace vantor {

namespace {

std::string xaUtf8(const std::u16string& t) {
  std::string s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    // A surrogate pair becomes one code point before encoding: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A surrogate without its partner goes on unchanged.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
        t[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    }
    xAcrescentarUtf8(s, c);
  }
  return s;
}

void xCor(cairo_t* cr, int indice) {
  const uint32_t c = xnCorDesenho(indice);
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       (c & 0xFF) / 255.0);
}

}  // namespace

std::vector<uint32_t> xoPintarDesenho(const ModeloDesenho& modelo, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* opcoes = cairo_font_options_create();
  // The context's antialias setting does not cover text, so glyphs get theirs through the font
  // options.
  cairo_font_options_set_antialias(opcoes, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, opcoes);
  cairo_font_options_destroy(opcoes);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, xnAlturaFonte(h));
  cairo_font_extents_t fonte;
  cairo_font_extents(cr, &fonte);

  const int caneta = xnLarguraCaneta(w, h);
  cairo_set_line_width(cr, caneta);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Pixel (x, y) is the square from (x, y) to (x + 1, y + 1): lines go
  // through the centres.
  const auto px = [&](int32_t v) { return xnPixelDesenho(v, w) + 0.5; };
  const auto py = [&](int32_t v) { return xnPixelDesenho(v, h) + 0.5; };

  for (const TracoDesenho& t : modelo.xoTracos()) {
    xCor(cr, t.cor);
    const auto& p = t.pontos;
    if (t.tipo == 'x') {
      if (p.size() != 2) continue;
      const std::string texto = xaUtf8(t.texto);
      // cairo places text by its baseline; adding the ascent makes the stored point the top left
      // of the line.
      cairo_move_to(cr, xnPixelDesenho(p[0], w), xnPixelDesenho(p[1], h) + fonte.ascent);
      cairo_show_text(cr, texto.c_str());
      cairo_new_path(cr);
      continue;
    }
    if (t.tipo == 'p') {
      if (p.size() < 2) continue;
      cairo_move_to(cr, px(p[0]), py(p[1]));
      // A segment of no length still paints because the line caps are round; with butt caps
      // nothing would show.
      if (p.size() < 4) {
        cairo_line_to(cr, px(p[0]), py(p[1]));  // one point: a dot of the pen's width
      } else {
        // The i + 1 bound leaves out a last x that has no y.
        for (std::size_t i = 2; i + 1 < p.size(); i += 2) cairo_line_to(cr, px(p[i]), py(p[i + 1]));
      }
    } else if (p.size() == 4 && t.tipo == 'r') {
      // The two corners may come in any order; sorted, they give a width and height that are not
      // negative.
      const int x0 = xnPixelDesenho(std::min(p[0], p[2]), w),
                x1 = xnPixelDesenho(std::max(p[0], p[2]), w);
      const int y0 = xnPixelDesenho(std::min(p[1], p[3]), h),
                y1 = xnPixelDesenho(std::max(p[1], p[3]), h);
      cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0);
    } else if (p.size() == 4 && t.tipo == 's') {
      const int x1 = xnPixelDesenho(p[0], w), y1 = xnPixelDesenho(p[1], h);
      const int x2 = xnPixelDesenho(p[2], w), y2 = xnPixelDesenho(p[3], h);
      cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
      cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
      const double a = std::atan2(y2 - y1, x2 - x1);
      // With a pen of 2 each side of the head is 10 long, turned 0.5 radian from the shaft. For an
      // arrow pointing right the sides end at x2 - 8 and y2 - 4 or y2 + 4.
      const double l = 5.0 * caneta;
      for (double lado : {0.5, -0.5}) {
        cairo_move_to(cr, x2 + 0.5, y2 + 0.5);
        cairo_line_to(cr, x2 - std::trunc(l * std::cos(a + lado)) + 0.5,
                      y2 - std::trunc(l * std::sin(a + lado)) + 0.5);
      }
    } else {
      continue;
    }
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  // Pending drawing must reach the surface's memory before it is read directly.
  cairo_surface_flush(s);

  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * h);
  const unsigned char* dados = cairo_image_surface_get_data(s);
  // cairo decides the length of a row in bytes, so the copy steps by its stride instead of
  // assuming w * 4.
  const int passo = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&pixels[static_cast<std::size_t>(y) * w],
                dados + static_cast<std::size_t>(y) * passo, static_cast<std::size_t>(w) * 4);
  }
  cairo_surface_destroy(s);
  return pixels;
}

}  // namespace vantor
