// Affine transforms in the PDF convention (ISO 32000-1 §8.3.3): six numbers
// a b c d e f stand for the matrix with rows (a b 0), (c d 0), (e f 1), and a
// point (x, y) maps to (a·x + c·y + e, b·x + d·y + f). Plain values, no state.
#pragma once

namespace sorvane::pdf {

struct Matrix {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double e = 0.0;
  double f = 0.0;

  // The product this × `then`: the transform that applies this first and
  // `then` afterwards.
  [[nodiscard]] constexpr Matrix operator*(const Matrix& then) const {
    return Matrix{a * then.a + b * then.c,          a * then.b + b * then.d,
                  c * then.a + d * then.c,          c * then.b + d * then.d,
                  e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
  }

  friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

// The translation by (tx, ty).
[[nodiscard]] constexpr Matrix translation(double tx, double ty) { return Matrix{1.0, 0.0, 0.0, 1.0, tx, ty}; }

}  // namespace sorvane::pdf
