// TValueOrError: the result of a fallible operation, holding either a value or an error.
#pragma once

#include <optional>
#include <tuple>
#include <variant>
#include "Templates/UnrealTemplate.h"
#include "Misc/AssertionMacros.h"

// Holds references, not copies, so a proxy must be turned into a TValueOrError within the
// expression that made it. In "return MakeValue(5);" the 5 lives just long enough; a proxy kept in
// a local variable would refer to a dead temporary.
template <typename... ArgTypes>
struct TValueOrError_ValueProxy
{
	std::tuple<ArgTypes&&...> Args;
};

// A type of its own, so that success and failure stay distinct even when ValueType and ErrorType
// are the same.
template <typename... ArgTypes>
struct TValueOrError_ErrorProxy
{
	std::tuple<ArgTypes&&...> Args;
};

template <typename... ArgTypes>
FORCEINLINE TValueOrError_ValueProxy<ArgTypes...> MakeValue(ArgTypes&&... Args)
{
	return TValueOrError_ValueProxy<ArgTypes...>{std::forward_as_tuple(Forward<ArgTypes>(Args)...)};
}

template <typename... ArgTypes>
FORCEINLINE TValueOrError_ErrorProxy<ArgTypes...> MakeError(ArgTypes&&... Args)
{
	return TValueOrError_ErrorProxy<ArgTypes...>{std::forward_as_tuple(Forward<ArgTypes>(Args)...)};
}

template <typename ValueType, typename ErrorType>
class TValueOrError
{
public:
	// Left implicit so that a function can simply return MakeValue(...). The proxy's arguments
	// become constructor arguments: MakeValue(3, 4) builds ValueType(3, 4), which is then moved
	// into the variant. Selecting by index keeps this working when both alternatives have one
	// type.
	template <typename... ArgTypes>
	TValueOrError(TValueOrError_ValueProxy<ArgTypes...>&& Proxy)
		: Storage(std::in_place_index<0>, std::make_from_tuple<ValueType>(MoveTemp(Proxy.Args))) {}

	template <typename... ArgTypes>
	TValueOrError(TValueOrError_ErrorProxy<ArgTypes...>&& Proxy)
		: Storage(std::in_place_index<1>, std::make_from_tuple<ErrorType>(MoveTemp(Proxy.Args))) {}

	// Both this and HasError answer false if an exception during assignment left the variant
	// without a value.
	bool HasValue() const { return Storage.index() == 0; }
	bool HasError() const { return Storage.index() == 1; }
	bool IsValid() const { return HasValue(); }

	ValueType& GetValue() { check(HasValue()); return std::get<0>(Storage); }
	const ValueType& GetValue() const { check(HasValue()); return std::get<0>(Storage); }
	ErrorType& GetError() { check(HasError()); return std::get<1>(Storage); }
	const ErrorType& GetError() const { check(HasError()); return std::get<1>(Storage); }
	ValueType* TryGetValue() { return HasValue() ? &std::get<0>(Storage) : nullptr; }
	const ValueType* TryGetValue() const { return HasValue() ? &std::get<0>(Storage) : nullptr; }
	ErrorType* TryGetError() { return HasError() ? &std::get<1>(Storage) : nullptr; }
	const ErrorType* TryGetError() const { return HasError() ? &std::get<1>(Storage) : nullptr; }
	// Moves the content out but not the state: HasValue stays true afterwards, over a moved-from
	// value.
	ValueType StealValue() { check(HasValue()); return MoveTemp(std::get<0>(Storage)); }
	ErrorType StealError() { check(HasError()); return MoveTemp(std::get<1>(Storage)); }

private:
	std::variant<ValueType, ErrorType> Storage;
};

// With no value to keep, an empty optional stands for success and a filled one for failure.
template <typename ErrorType>
class TValueOrError<void, ErrorType>
{
public:
	// Takes the empty proxy only, so MakeValue() converts while MakeValue(5) does not compile.
	TValueOrError(TValueOrError_ValueProxy<>&&) : Error() {}

	template <typename... ArgTypes>
	TValueOrError(TValueOrError_ErrorProxy<ArgTypes...>&& Proxy)
		: Error(std::in_place, std::make_from_tuple<ErrorType>(MoveTemp(Proxy.Args))) {}

	bool HasValue() const { return !Error.has_value(); }
	bool HasError() const { return Error.has_value(); }
	bool IsValid() const { return HasValue(); }
	ErrorType& GetError() { check(HasError()); return *Error; }
	const ErrorType& GetError() const { check(HasError()); return *Error; }
	const ErrorType* TryGetError() const { return HasError() ? &*Error : nullptr; }
	ErrorType StealError() { check(HasError()); return MoveTemp(*Error); }

private:
	std::optional<ErrorType> Error;
};
