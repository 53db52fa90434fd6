// TTuple and TPair. TPair is a plain Key/Value struct, which map iteration and structured
// bindings use.
#pragma once

#include <tuple>
#include "Templates/UnrealTemplate.h"
#include "Templates/TypeHash.h"

// Groups values of mixed types, as a pair with named fields or as a wrapper over std::tuple. Both
// compare and hash by their elements, so they can serve as keys when their elements can. The free
// get functions and the two std specializations at the end work together to let structured
// bindings take a TTuple apart; a TPair needs none of them, as its public fields bind directly.
template <typename KeyType, typename ValueType>
struct TPair
{
	KeyType Key;
	ValueType Value;

	TPair() = default;
	template <typename K, typename V>
	TPair(K&& InKey, V&& InValue) : Key(Forward<K>(InKey)), Value(Forward<V>(InValue)) {}

	template <int32 Index> auto& Get() { if constexpr (Index == 0) { return Key; } else { return Value; } }
	template <int32 Index> const auto& Get() const { if constexpr (Index == 0) { return Key; } else { return Value; } }

	friend bool operator==(const TPair& A, const TPair& B) { return A.Key == B.Key && A.Value == B.Value; }
	friend bool operator!=(const TPair& A, const TPair& B) { return !(A == B); }
	// Value decides when neither key is less: (1, 9) sorts before (2, 0), which sorts before (2,
	// 5).
	friend bool operator<(const TPair& A, const TPair& B) { return A.Key < B.Key || (!(B.Key < A.Key) && A.Value < B.Value); }
	friend uint32 GetTypeHash(const TPair& P) { return HashCombine(GetTypeHash(P.Key), GetTypeHash(P.Value)); }
};

template <typename... Types>
class TTuple
{
public:
	TTuple() = default;
	// The size test keeps this from competing with the default constructor when the tuple has no
	// elements.
	template <typename... ArgTypes, std::enable_if_t<sizeof...(ArgTypes) == sizeof...(Types) && (sizeof...(Types) > 0), int> = 0>
	explicit TTuple(ArgTypes&&... Args) : Values(Forward<ArgTypes>(Args)...) {}

	template <int32 Index> auto& Get() { return std::get<Index>(Values); }
	template <int32 Index> const auto& Get() const { return std::get<Index>(Values); }

	// Spreads the elements out as separate arguments, so a tuple of (2, 3) calls Func(2, 3).
	template <typename FuncType>
	decltype(auto) ApplyAfter(FuncType&& Func) const { return std::apply(Forward<FuncType>(Func), Values); }

	friend bool operator==(const TTuple& A, const TTuple& B) { return A.Values == B.Values; }
	friend bool operator!=(const TTuple& A, const TTuple& B) { return !(A == B); }
	/** The elements' hashes combined in order, so tuples can key sets and maps. */
	friend uint32 GetTypeHash(const TTuple& Tuple)
	{
		uint32 Hash = 0;
		// The comma fold runs left to right, feeding each result into the next step.
		std::apply([&Hash](const auto&... Elements) { ((Hash = HashCombine(Hash, GetTypeHash(Elements))), ...); }, Tuple.Values);
		return Hash;
	}

	std::tuple<Types...> Values;
};

template <std::size_t Index, typename... Types>
auto& get(TTuple<Types...>& Tuple) { return std::get<Index>(Tuple.Values); }
template <std::size_t Index, typename... Types>
const auto& get(const TTuple<Types...>& Tuple) { return std::get<Index>(Tuple.Values); }
// An expiring tuple gives up its elements as rvalues, so they can be moved out.
template <std::size_t Index, typename... Types>
auto&& get(TTuple<Types...>&& Tuple) { return std::get<Index>(MoveTemp(Tuple.Values)); }

// Decay makes the tuple hold values, not references; a string literal is kept as a pointer.
template <typename... Types>
TTuple<std::decay_t<Types>...> MakeTuple(Types&&... Args)
{
	return TTuple<std::decay_t<Types>...>(Forward<Types>(Args)...);
}

template <typename... Types>
struct std::tuple_size<TTuple<Types...>> : std::integral_constant<std::size_t, sizeof...(Types)> {};
template <std::size_t Index, typename... Types>
struct std::tuple_element<Index, TTuple<Types...>> { using type = std::tuple_element_t<Index, std::tuple<Types...>>; };
