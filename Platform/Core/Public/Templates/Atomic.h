// TAtomic: the engine's atomic value, over std::atomic. Every operation is sequentially
// consistent unless a relaxed order is asked for.
#pragma once

#include <atomic>
#include <type_traits>
#include "HAL/Platform.h"

enum class EMemoryOrder
{
	Relaxed,
	SequentiallyConsistent,
};

template <typename T>
class TAtomic
{
	static constexpr std::memory_order ToStd(EMemoryOrder Order)
	{
		return Order == EMemoryOrder::Relaxed ? std::memory_order_relaxed : std::memory_order_seq_cst;
	}

public:
	TAtomic() : Value(T()) {}
	constexpr TAtomic(T InValue) : Value(InValue) {}
	TAtomic(const TAtomic&) = delete;
	TAtomic& operator=(const TAtomic&) = delete;

	T Load(EMemoryOrder Order = EMemoryOrder::SequentiallyConsistent) const { return Value.load(ToStd(Order)); }
	void Store(T NewValue, EMemoryOrder Order = EMemoryOrder::SequentiallyConsistent) { Value.store(NewValue, ToStd(Order)); }
	operator T() const { return Value.load(); }
	T operator=(T NewValue) { Value.store(NewValue); return NewValue; }

	/** Sets the value and answers the old one. */
	T Exchange(T NewValue) { return Value.exchange(NewValue); }
	/** When the value equals Expected, sets it to NewValue and answers true; else copies the
	 *  current value into Expected and answers false. */
	bool CompareExchange(T& Expected, T NewValue) { return Value.compare_exchange_strong(Expected, NewValue); }

	template <typename U = T, std::enable_if_t<std::is_integral_v<U> || std::is_pointer_v<U>, int> = 0>
	T operator++() { return ++Value; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U> || std::is_pointer_v<U>, int> = 0>
	T operator++(int) { return Value++; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U> || std::is_pointer_v<U>, int> = 0>
	T operator--() { return --Value; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U> || std::is_pointer_v<U>, int> = 0>
	T operator--(int) { return Value--; }

	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T operator+=(T Amount) { return Value += Amount; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T operator-=(T Amount) { return Value -= Amount; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T operator&=(T Bits) { return Value &= Bits; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T operator|=(T Bits) { return Value |= Bits; }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T operator^=(T Bits) { return Value ^= Bits; }

	/** The old value. */
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T AddExchange(T Amount) { return Value.fetch_add(Amount); }
	template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
	T SubExchange(T Amount) { return Value.fetch_sub(Amount); }

private:
	std::atomic<T> Value;
};
