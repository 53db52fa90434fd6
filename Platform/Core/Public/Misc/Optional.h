// TOptional: a value that may be unset.
#pragma once

#include <optional>
#include "Templates/UnrealTemplate.h"
#include "Misc/AssertionMacros.h"

// Wraps std::optional so that a value can be absent without a reserved marker value. The
// dereferencing operators go through GetValue and its check, so callers test IsSet first, or use
// Get or GetPtrOrNull, which handle the unset case.
template <typename T>
class TOptional
{
public:
	using ElementType = T;

	TOptional() = default;
	TOptional(const T& InValue) : Value(InValue) {}
	TOptional(T&& InValue) : Value(MoveTemp(InValue)) {}
	// Implicit, so NullOpt can be passed or returned where a TOptional is expected.
	TOptional(std::nullopt_t) {}

	template <typename... ArgTypes>
	T& Emplace(ArgTypes&&... Args) { return Value.emplace(Forward<ArgTypes>(Args)...); }

	void Reset() { Value.reset(); }
	bool IsSet() const { return Value.has_value(); }
	explicit operator bool() const { return Value.has_value(); }

	T& GetValue() { check(IsSet()); return *Value; }
	const T& GetValue() const { check(IsSet()); return *Value; }
	// Returns a reference, so a temporary passed as the default must not be referred to after the
	// full expression ends.
	const T& Get(const T& DefaultValue) const { return IsSet() ? *Value : DefaultValue; }
	T* GetPtrOrNull() { return IsSet() ? &*Value : nullptr; }
	const T* GetPtrOrNull() const { return IsSet() ? &*Value : nullptr; }

	T* operator->() { return &GetValue(); }
	const T* operator->() const { return &GetValue(); }
	T& operator*() { return GetValue(); }
	const T& operator*() const { return GetValue(); }

	friend bool operator==(const TOptional& A, const TOptional& B)
	{
		if (A.IsSet() != B.IsSet()) { return false; }
		// Two unset optionals are equal; values are compared only when both are set.
		return !A.IsSet() || *A.Value == *B.Value;
	}
	friend bool operator!=(const TOptional& A, const TOptional& B) { return !(A == B); }

private:
	std::optional<T> Value;
};

struct FNullOpt {};
inline constexpr std::nullopt_t NullOpt = std::nullopt;
