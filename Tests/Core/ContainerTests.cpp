/*
 * Checks the behaviour that callers of the containers and smart pointers rely on: iteration order,
 * key matching, return values, ownership and reference counts. Most tests work through a short
 * sequence of edits and compare the result with literal values. The larger map test applies the
 * same pseudo-random operations to a TMap and to a simple reference model, then compares lookups
 * and order as it goes.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>
#include "TeskuTestHelpers.h"

namespace
{
	// Joins the keys in iteration order, so that a test can check the order of the whole map with
	// one string comparison.
	template <typename MapType>
	FString KeysOf(const MapType& Map)
	{
		TArray<FString> Keys;
		for (const auto& Pair : Map) { Keys.Add(Pair.Key); }
		return FString::Join(Keys, TEXT(","));
	}
}

TEST(TMap, IteratesInInsertionOrderAndRefillsTheLatestHole)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("a"), 1);
	Map.Add(TEXT("b"), 2);
	Map.Add(TEXT("c"), 3);
	Map.Add(TEXT("d"), 4);
	EXPECT_EQ(Utf8(KeysOf(Map)), "a,b,c,d");

	Map.Add(TEXT("B"), 20); // replacing keeps the place (and the first spelling of the key)
	EXPECT_EQ(Utf8(KeysOf(Map)), "a,b,c,d");
	EXPECT_EQ(Map.FindRef(TEXT("b")), 20);

	Map.Remove(TEXT("b"));
	Map.Remove(TEXT("d"));
	EXPECT_EQ(Utf8(KeysOf(Map)), "a,c");
	Map.Add(TEXT("e"), 5); // fills the hole of "d", the latest removed
	Map.Add(TEXT("f"), 6); // then the hole of "b"
	Map.Add(TEXT("g"), 7);
	// The slots were a _ c _ after the removals. With e and f in the holes they read a f c e, and
	// g, finding no hole left, goes to the end.
	EXPECT_EQ(Utf8(KeysOf(Map)), "a,f,c,e,g");

	Map.KeySort([](const FString& A, const FString& B) { return A < B; });
	EXPECT_EQ(Utf8(KeysOf(Map)), "a,c,e,f,g");
}

TEST(TMap, IteratorRemovesWhileIterating)
{
	TMap<int32, int32> Map;
	for (int32 Index = 0; Index < 6; ++Index) { Map.Add(Index, Index * 10); }
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		// Removing the current element leaves the iterator usable: the loop's own ++It moves to
		// the next element without skipping one.
		if (It.Key() % 2 == 0) { It.RemoveCurrent(); }
	}
	TArray<int32> Keys;
	Map.GetKeys(Keys);
	EXPECT_EQ(Keys, (TArray<int32>{1, 3, 5}));

	for (auto It = Map.CreateIterator(); It; ++It) { It.RemoveCurrent(); }
	EXPECT_TRUE(Map.IsEmpty());
}

TEST(TMap, FindAndStructuredBindings)
{
	TMap<FString, FString> Map{{TEXT("One"), TEXT("1")}, {TEXT("Two"), TEXT("2")}};
	// FString keys match without regard to case, so "ONE" and "one" both find the entry added as
	// "One".
	ASSERT_NE(Map.Find(TEXT("ONE")), nullptr);
	EXPECT_EQ(Utf8(*Map.Find(TEXT("one"))), "1");
	EXPECT_EQ(Map.Find(TEXT("three")), nullptr);
	// FindOrAdd() inserts a default value for a missing key, so the map grows from two entries to
	// three.
	EXPECT_EQ(Map.FindOrAdd(TEXT("three")), TEXT(""));
	EXPECT_EQ(Map.Num(), 3);
	FString Removed;
	EXPECT_TRUE(Map.RemoveAndCopyValue(TEXT("two"), Removed));
	EXPECT_EQ(Utf8(Removed), "2");
	int32 Count = 0;
	for (const auto& [Key, Value] : Map) { Count += Key.Len() + Value.Len(); }
	// "One" and "1" give 3 + 1, and "three" with its empty value gives 5 + 0. "Two" has been
	// removed.
	EXPECT_EQ(Count, 3 + 1 + 5 + 0);
}

TEST(TMultiMap, KeepsEveryValueInOrder)
{
	TMultiMap<FString, int32> Map;
	Map.Add(TEXT("k"), 1);
	Map.Add(TEXT("x"), 9);
	Map.Add(TEXT("K"), 2);
	TArray<int32> Values;
	Map.MultiFind(TEXT("k"), Values);
	EXPECT_EQ(Values, (TArray<int32>{1, 2}));
	EXPECT_EQ(Map.Num(TEXT("k")), 2);
	// With a value given, only the matching pair goes, so 2 is still stored under the key. The
	// later Remove() by key alone takes that one, and "x" remains.
	EXPECT_EQ(Map.Remove(TEXT("k"), 1), 1);
	EXPECT_EQ(Map.Num(), 2);
	EXPECT_EQ(Map.Remove(TEXT("k")), 1);
	EXPECT_EQ(Map.Num(), 1);
}

TEST(TArray, EditsAndSearches)
{
	TArray<int32> Array{5, 3, 8, 3};
	EXPECT_EQ(Array.Find(3), 1);
	EXPECT_EQ(Array.FindLast(3), 3);
	// The 8 is already present, so AddUnique() returns its existing index and adds nothing.
	EXPECT_EQ(Array.AddUnique(8), 2);
	EXPECT_EQ(Array.Remove(3), 2);
	EXPECT_EQ(Array, (TArray<int32>{5, 8}));
	Array.Insert(1, 0);
	Array.Sort();
	EXPECT_EQ(Array, (TArray<int32>{1, 5, 8}));
	Array.Sort([](int32 A, int32 B) { return A > B; });
	EXPECT_EQ(Array.Last(), 1);
	// The array is now 8, 5, 1, so the first element below 6 is the 5 at index 1.
	EXPECT_EQ(Array.IndexOfByPredicate([](int32 V) { return V < 6; }), 1);
	Array.RemoveAt(0);
	EXPECT_EQ(Array.Num(), 2);
	EXPECT_EQ(Array.Pop(), 1);

	FString A(TEXT("b")), B(TEXT("a"));
	TArray<FString*> Pointers{&A, &B};
	// For an array of pointers the predicate receives the pointed-to objects, so the order follows
	// the text and not the addresses.
	Pointers.Sort([](const FString& X, const FString& Y) { return X < Y; });
	EXPECT_EQ(Pointers[0], &B);
}

// Unlike std::vector<bool>, which may pack its elements into bits, this array must give out real
// bool references and pointers.
TEST(TArray, OfBoolsHoldsAnAddressableByteForEachElement)
{
	TArray<bool> Flags = {true, false};
	Flags.Add(true);
	Flags.SetNum(5);
	const TArray<bool>& Read = Flags;
	const bool& First = Read[0];
	EXPECT_TRUE(First);
	EXPECT_EQ(Read.GetData(), &First);
	EXPECT_EQ(&Read[2], &First + 2);
	Flags[1] = true;
	EXPECT_TRUE(Read[1]);
	// The array is true, true, true, false, false here. After the flip only the last two are true,
	// so the first true is at index 3 and Pop() returns true.
	for (bool& Flag : Flags) { Flag = !Flag; }
	int32 Set = 0;
	for (const bool Flag : Read) { Set += Flag ? 1 : 0; }
	EXPECT_EQ(Set, 2);
	EXPECT_EQ(Read.IndexOfByKey(true), 3);
	EXPECT_TRUE(Flags.Pop());
	EXPECT_EQ(Flags, (TArray<bool>{false, false, false, true}));
}

TEST(TSet, AddReportsAndSetOperations)
{
	TSet<int32> Set;
	// Starts as true, so the false expected after the first Add() must have been written by it.
	bool bAlready = true;
	Set.Add(1, &bAlready);
	EXPECT_FALSE(bAlready);
	Set.Add(1, &bAlready);
	EXPECT_TRUE(bAlready);
	Set.Append({2, 3, 4});
	const TSet<int32> Other{3, 4, 5};
	// Set holds 1 to 4 here: the intersection is 3 and 4, the union 1 to 5, the difference 1 and
	// 2. These calls return new sets and leave Set as it was, so the first Remove(2) below still
	// finds its element.
	EXPECT_EQ(Set.Intersect(Other).Num(), 2);
	EXPECT_EQ(Set.Union(Other).Num(), 5);
	EXPECT_EQ(Set.Difference(Other).Array(), (TArray<int32>{1, 2}));
	EXPECT_EQ(Set.Remove(2), 1);
	EXPECT_EQ(Set.Remove(2), 0);
}

TEST(TValueOrError, HoldsValueOrError)
{
	auto Parse = [](int32 Value) -> TValueOrError<FString, int32>
	{
		if (Value < 0) { return MakeError(Value); }
		return MakeValue(FString::FromInt(Value));
	};
	auto Good = Parse(4);
	ASSERT_TRUE(Good.HasValue());
	EXPECT_EQ(Utf8(Good.StealValue()), "4");
	auto Bad = Parse(-2);
	ASSERT_TRUE(Bad.HasError());
	EXPECT_EQ(Bad.GetError(), -2);

	TValueOrError<void, FString> Done = MakeValue();
	EXPECT_TRUE(Done.HasValue());
}

TEST(TSharedPtr, CastsAndWeakReferences)
{
	struct FBase : TSharedFromThis<FBase> { virtual ~FBase() = default; int32 Value = 1; };
	struct FDerived : FBase { FDerived() { Value = 2; } };

	TSharedRef<FDerived> Derived = MakeShared<FDerived>();
	TSharedPtr<FBase> Base = Derived;
	EXPECT_EQ(Base->Value, 2);
	TWeakPtr<FBase> Weak = Base;
	EXPECT_TRUE(Weak.Pin().IsValid());
	TSharedRef<FBase> Again = Base->AsShared();
	// Derived, Base and Again make three. The weak pointer does not count, and after the two
	// resets below the object lives on through Derived and Again.
	EXPECT_EQ(Again.GetSharedReferenceCount(), 3);
	TSharedPtr<FDerived> Down = StaticCastSharedPtr<FDerived>(Base);
	EXPECT_EQ(Down.Get(), &Derived.Get());
	Base.Reset();
	Down.Reset();
	EXPECT_TRUE(Weak.IsValid());

	// The captured TUniquePtr makes the lambda move-only, so it needs TUniqueFunction; a TFunction
	// requires a callable that can be copied.
	TUniqueFunction<int32()> Unique = [Owned = MakeUnique<int32>(7)]() { return *Owned; };
	EXPECT_EQ(Unique(), 7);
	TFunction<int32(int32)> Twice = [](int32 X) { return X * 2; };
	EXPECT_EQ(Twice(4), 8);
}

TEST(TMap, AddKeepsAKeyThatLivesInsideTheMovedValue)
{
	struct FEntry { FString Id; TArray<int32> Data; };
	FEntry Entry{TEXT("collection-7"), {1, 2, 3}};
	TMap<FString, FEntry> Entries;
	// MoveTemp() is only a cast, so the key argument still refers to the Id inside the entry being
	// moved. The map must copy the key before it moves the value, or the key would be taken from a
	// moved-from string.
	Entries.Add(Entry.Id, MoveTemp(Entry));
	ASSERT_EQ(Entries.Num(), 1);
	const FEntry* Found = Entries.Find(TEXT("collection-7"));
	ASSERT_NE(Found, nullptr);
	EXPECT_EQ(Found->Id, TEXT("collection-7"));
	EXPECT_EQ(Found->Data.Num(), 3);
}

namespace
{
	enum EContainerTestKind : int
	{
		ContainerKind_Zero,
		ContainerKind_One,
		// 250 fits in a byte only if the byte is unsigned; read back as a signed one it would be
		// -6.
		ContainerKind_Big = 250,
	};
}

TEST(TEnumAsByte, HoldsAnOldStyleEnumInOneByte)
{
	static_assert(sizeof(TEnumAsByte<EContainerTestKind>) == 1);
	TEnumAsByte<EContainerTestKind> Kind;
	EXPECT_EQ(Kind, ContainerKind_Zero);
	Kind = ContainerKind_Big;
	EXPECT_EQ(Kind.GetValue(), ContainerKind_Big);
	EXPECT_EQ(Kind.GetIntValue(), 250);
	const EContainerTestKind Plain = Kind;
	EXPECT_EQ(Plain, ContainerKind_Big);
	TSet<TEnumAsByte<EContainerTestKind>> Kinds;
	Kinds.Add(ContainerKind_One);
	Kinds.Add(TEnumAsByte<EContainerTestKind>(ContainerKind_One));
	EXPECT_EQ(Kinds.Num(), 1);
	EXPECT_TRUE(Kinds.Contains(ContainerKind_One));
}

namespace
{
	/** What TMap promises, kept the slow way: slots in order, holes refilled newest first. */
	struct FReferenceMap
	{
		// An empty optional marks a hole. It keeps its place so that the slots after it do not
		// shift.
		std::vector<std::optional<std::pair<FString, int32>>> Slots;
		// Used as a stack: the back is the newest hole and is refilled first.
		std::vector<size_t> Holes;

		std::optional<size_t> Find(const FString& Key) const
		{
			for (size_t Slot = 0; Slot < Slots.size(); ++Slot) { if (Slots[Slot] && Slots[Slot]->first == Key) { return Slot; } }
			return std::nullopt;
		}
		void Add(const FString& Key, int32 Value)
		{
			// Replacing changes only the value, so the stored key keeps its first spelling, as in
			// TMap.
			if (const std::optional<size_t> Slot = Find(Key)) { Slots[*Slot]->second = Value; return; }
			if (!Holes.empty()) { Slots[Holes.back()].emplace(Key, Value); Holes.pop_back(); return; }
			Slots.emplace_back(std::make_pair(Key, Value));
		}
		void Remove(const FString& Key)
		{
			const std::optional<size_t> Slot = Find(Key);
			if (!Slot) { return; }
			Slots[*Slot].reset();
			Holes.push_back(*Slot);
			// An emptied map starts again from its first slot.
			if (Holes.size() == Slots.size()) { Slots.clear(); Holes.clear(); }
		}
		FString Order() const
		{
			TArray<FString> Keys;
			for (const auto& Slot : Slots) { if (Slot) { Keys.Add(FString::Printf(TEXT("%s=%d"), *Slot->first, Slot->second)); } }
			return FString::Join(Keys, TEXT(","));
		}
	};
}

TEST(TMap, KeepsItsOrderAndFindsEveryKeyAsItGrowsAndShrinks)
{
	// Small maps are searched key by key and large ones through an index: the same operations at
	// every size, in upper and lower case, must match the reference.
	for (const int32 KeyRange : {3, 9, 40, 700})
	{
		SCOPED_TRACE(KeyRange);
		// A fixed seed for each key range makes a failing step repeat on the next run.
		std::mt19937 Random(KeyRange);
		TMap<FString, int32> Map;
		FReferenceMap Reference;
		for (int32 Step = 0; Step < 6000; ++Step)
		{
			const int32 Number = (int32)(Random() % (uint32)KeyRange);
			const FString Key = FString::Printf(Random() % 2 ? TEXT("Key%d") : TEXT("key%d"), Number);
			// In the first 3000 steps 0 to 2 remove and the rest mostly add, about 3 to 7. Later 0
			// to 5 remove. A reset needs a 9 on a multiple of 500, so a run has at most 12 chances
			// of one.
			const uint32 Operation = Random() % 10;
			// Removing more often in the second half empties the map now and then.
			if (Operation < (Step < 3000 ? 3u : 6u)) { Map.Remove(Key); Reference.Remove(Key); }
			else if (Operation == 9 && Step % 500 == 0) { Map.Reset(); Reference = FReferenceMap(); }
			else { Map.Add(Key, Step); Reference.Add(Key, Step); }

			// Upper case is a spelling that is never added, so each hit depends on
			// case-insensitive matching.
			const FString Probe = FString::Printf(TEXT("KEY%d"), (int32)(Random() % (uint32)KeyRange));
			const int32* Found = Map.Find(Probe);
			const std::optional<size_t> Expected = Reference.Find(Probe);
			ASSERT_EQ(Found != nullptr, Expected.has_value()) << Utf8(Probe) << " at step " << Step;
			if (Found) { ASSERT_EQ(*Found, Reference.Slots[*Expected]->second); }
			// Comparing the whole order is slow, so it is done on every 97th step. The text
			// includes the stored key, so its spelling is checked as well.
			if (Step % 97 == 0) { ASSERT_EQ(Utf8(Reference.Order()), Utf8([&] {
				TArray<FString> Keys;
				for (const auto& Pair : Map) { Keys.Add(FString::Printf(TEXT("%s=%d"), *Pair.Key, Pair.Value)); }
				return FString::Join(Keys, TEXT(","));
			}())) << "at step " << Step; }
		}
	}
}

TEST(TMultiMap, FindsTheEarliestOfDuplicatesAtEverySize)
{
	for (const int32 Fill : {0, 5, 30, 300})
	{
		SCOPED_TRACE(Fill);
		TMultiMap<int32, int32> Map;
		// The filler keys start at 1000 and end at 1299 at most, so they change the size of the
		// map without matching 7 or 7 + 4096.
		for (int32 Index = 0; Index < Fill; ++Index) { Map.Add(1000 + Index, Index); }
		Map.Add(7, 1);
		Map.Add(7 + 4096, 99); // same low bits, another key
		Map.Add(7, 2);
		Map.Add(7, 3);
		EXPECT_EQ(*Map.Find(7), 1);
		// This frees the earliest slot of key 7. The later Add(7, 4) takes it, so the values then
		// come in the order 4, 2, 3.
		Map.Remove(7, 1);
		EXPECT_EQ(*Map.Find(7), 2);
		TArray<int32> Values;
		Map.MultiFind(7, Values);
		EXPECT_EQ(Values, (TArray<int32>{2, 3}));
		// The freed slot is refilled, so the newest duplicate becomes the earliest.
		Map.Add(7, 4);
		EXPECT_EQ(*Map.Find(7), 4);
		EXPECT_EQ(*Map.Find(7 + 4096), 99);
		EXPECT_EQ(Map.Num(7), 3);
	}
}
