#pragma once

#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/primFlags.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * The prims at and below a start prim in depth-first pre-order that pass a predicate. A prim that
 * fails it is skipped with its subtree; children of instances are visited only when the
 * predicate traverses instance proxies.
 */
class UsdPrimRange
{
public:
	class iterator
	{
	public:
		using value_type = UsdPrim;
		using difference_type = std::ptrdiff_t;
		using reference = const UsdPrim&;
		using pointer = const UsdPrim*;
		using iterator_category = std::forward_iterator_tag;

		iterator() = default;
		const UsdPrim& operator*() const { return Current; }
		const UsdPrim* operator->() const { return &Current; }
		USD_API iterator& operator++();
		bool operator==(const iterator& Other) const { return Range == Other.Range && Current == Other.Current; }
		bool operator!=(const iterator& Other) const { return !(*this == Other); }
		/** Skips the children of the current prim. */
		void PruneChildren() { bPruneChildren = true; }

	private:
		friend class UsdPrimRange;
		const UsdPrimRange* Range = nullptr;
		UsdPrim Current;
		std::vector<std::pair<UsdPrimSiblingRange, size_t>> Stack;
		bool bPruneChildren = false;
	};
	using const_iterator = iterator;

	UsdPrimRange() = default;
	USD_API explicit UsdPrimRange(const UsdPrim& Start, const Usd_PrimFlagsPredicate& Predicate = UsdPrimDefaultPredicate);
	/** The start prim's descendants, without the start prim itself. */
	USD_API static UsdPrimRange Descendants(const UsdPrim& Start, const Usd_PrimFlagsPredicate& Predicate);

	USD_API iterator begin() const;
	iterator end() const { return iterator(); }
	bool empty() const { return begin() == end(); }

private:
	UsdPrim Start;
	Usd_PrimFlagsPredicate Predicate = UsdPrimDefaultPredicate;
	bool bSkipStart = false;
};

PXR_NAMESPACE_CLOSE_SCOPE
