// Move, forward and swap in the engine's spelling.
#pragma once

#include <type_traits>
#include <utility>
#include "HAL/Platform.h"

template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTemp(T&& Value) noexcept
{
	// A const rvalue would bind to a copy constructor, so the mistake is stopped at compile time;
	// code that must accept const objects uses MoveTempIfPossible.
	static_assert(!std::is_const_v<std::remove_reference_t<T>>, "MoveTemp of a const object copies it");
	return static_cast<std::remove_reference_t<T>&&>(Value);
}

template <typename T>
FORCEINLINE constexpr std::remove_reference_t<T>&& MoveTempIfPossible(T&& Value) noexcept
{
	return static_cast<std::remove_reference_t<T>&&>(Value);
}

// Callers must name T, since remove_reference_t blocks deduction. The cast then collapses
// references: T = int& gives back an lvalue, T = int an rvalue.
template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>& Value) noexcept
{
	return static_cast<T&&>(Value);
}

template <typename T>
FORCEINLINE constexpr T&& Forward(std::remove_reference_t<T>&& Value) noexcept
{
	return static_cast<T&&>(Value);
}

template <typename T>
FORCEINLINE void Swap(T& A, T& B)
{
	T Temp = MoveTemp(A);
	A = MoveTemp(B);
	B = MoveTemp(Temp);
}

// U defaults to T so that a braced value such as {} can be passed. The old value of Target is the
// result.
template <typename T, typename U = T>
FORCEINLINE T Exchange(T& Target, U&& NewValue)
{
	return std::exchange(Target, std::forward<U>(NewValue));
}

template <typename T>
FORCEINLINE const T& AsConst(T& Value)
{
	return Value;
}

/** Hides copy construction and assignment, as the engine's base does. */
class FNoncopyable
{
protected:
	FNoncopyable() = default;
	// Protected, so nobody can delete a derived object through a pointer to this base.
	~FNoncopyable() = default;
public:
	FNoncopyable(const FNoncopyable&) = delete;
	FNoncopyable& operator=(const FNoncopyable&) = delete;
};

#define UE_NONCOPYABLE(Type) \
	Type(const Type&) = delete; \
	Type& operator=(const Type&) = delete;
