#pragma once

namespace kavro
{
// The four weights of 4-point (third-order) Lagrange interpolation between b1 and b2 at fraction t
// in [0, 1), for the taps b0, b1, b2, b3 at positions -1, 0, 1, 2 (the third is subtracted).
template <typename T>
struct LagrangeWeights
{
    T w0, w1, w2, w3;

    explicit LagrangeWeights (T t)
    {
        const T tm1 = t - T (1), tm2 = t - T (2), tp1 = t + T (1);
        const T sixth = T (1.0 / 6.0), half = T (0.5); // multiplied: a division takes several times as long
        w0 = -t * tm1 * tm2 * sixth;
        w1 = tp1 * tm1 * tm2 * half;
        w2 = tp1 * t * tm2 * half;
        w3 = tp1 * t * tm1 * sixth;
    }

    T apply (T b0, T b1, T b2, T b3) const { return w0 * b0 + w1 * b1 - w2 * b2 + w3 * b3; }
};

// Where a read of a circular buffer at a fractional position in [0, length] finds its four taps
// (wrapped around it; a position that rounded up to length reads as 0) and its weights.
template <typename T, typename Position>
struct LagrangeRead
{
    int taps[4];
    LagrangeWeights<T> weights;

    LagrangeRead (int length, Position position) : weights ((T) (position - (Position) (int) position))
    {
        const int i = (int) position;
        auto wrap = [length] (int index)
        { return index < 0 ? index + length : (index >= length ? index - length : index); };
        for (int k = 0; k < 4; ++k)
            taps[k] = wrap (i - 1 + k);
    }

    T from (const T* buffer) const
    {
        return weights.apply (buffer[taps[0]], buffer[taps[1]], buffer[taps[2]], buffer[taps[3]]);
    }
};

// Reads a circular buffer at a fractional position in [0, length]. Buffers read at the same
// position (the channels of a delay) share one LagrangeRead.
template <typename T, typename Position>
inline T readLagrange (const T* buffer, int length, Position position)
{
    return LagrangeRead<T, Position> (length, position).from (buffer);
}
} // namespace kavro
