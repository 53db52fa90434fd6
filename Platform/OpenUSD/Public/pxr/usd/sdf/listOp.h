/*
 * Records the edits one layer makes to a list and plays them onto the list that weaker layers
 * built. An edit is either explicit, which replaces the incoming list outright, or a set of
 * separate item lists that ApplyOperations runs in a fixed order: delete, add, prepend, append,
 * reorder. One flag chooses between the two modes, and no setter clears it again. Items are
 * matched by operator== alone, so an item type's equality decides what gets deleted, moved or
 * treated as a duplicate.
 */
#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/path.h"
#include "pxr/usd/sdf/payload.h"
#include "pxr/usd/sdf/reference.h"

#include <algorithm>
#include <string>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

enum SdfListOpType
{
	SdfListOpTypeExplicit,
	SdfListOpTypeAdded,
	SdfListOpTypeDeleted,
	SdfListOpTypeOrdered,
	SdfListOpTypePrepended,
	SdfListOpTypeAppended
};

/**
 * An edit of a list as one layer authors it: either an explicit list, or items to prepend,
 * append, add, delete and reorder relative to what weaker layers say.
 */
template <class T>
class SdfListOp
{
public:
	using ItemType = T;
	using ItemVector = std::vector<T>;

	/* Called without items, this makes an explicit empty list, which clears whatever weaker layers
	   say. A default-constructed op is different: it has no keys and leaves the incoming list as
	   it is. */
	static SdfListOp CreateExplicit(const ItemVector& Items = ItemVector())
	{
		SdfListOp Op;
		Op.SetExplicitItems(Items);
		return Op;
	}
	static SdfListOp Create(const ItemVector& Prepended = ItemVector(), const ItemVector& Appended = ItemVector(),
		const ItemVector& Deleted = ItemVector())
	{
		SdfListOp Op;
		Op.Prepended = Prepended;
		Op.Appended = Appended;
		Op.Deleted = Deleted;
		return Op;
	}

	bool IsExplicit() const { return bExplicit; }
	/* An explicit op counts as having keys even when its list is empty, because applying it still
	   empties the result. */
	bool HasKeys() const
	{
		return bExplicit || !Added.empty() || !Prepended.empty() || !Appended.empty() || !Deleted.empty() ||
			!Ordered.empty();
	}
	const ItemVector& GetExplicitItems() const { return Explicit; }
	const ItemVector& GetAddedItems() const { return Added; }
	const ItemVector& GetPrependedItems() const { return Prepended; }
	const ItemVector& GetAppendedItems() const { return Appended; }
	const ItemVector& GetDeletedItems() const { return Deleted; }
	const ItemVector& GetOrderedItems() const { return Ordered; }
	const ItemVector& GetItems(SdfListOpType Type) const
	{
		switch (Type)
		{
		case SdfListOpTypeExplicit: return Explicit;
		case SdfListOpTypeAdded: return Added;
		case SdfListOpTypeDeleted: return Deleted;
		case SdfListOpTypeOrdered: return Ordered;
		case SdfListOpTypePrepended: return Prepended;
		case SdfListOpTypeAppended: return Appended;
		}
		/* Reached only when Type holds a number outside the enumerators; the function must still
		   return a reference to something that outlives the call. */
		return Explicit;
	}

	void SetExplicitItems(const ItemVector& Items)
	{
		bExplicit = true;
		Explicit = Items;
	}
	/* Replaces the whole chosen list rather than adding to it. Only the explicit case touches
	   bExplicit, so setting prepended items on an explicit op stores them but leaves
	   ApplyOperations ignoring them. */
	void SetItems(const ItemVector& Items, SdfListOpType Type)
	{
		switch (Type)
		{
		case SdfListOpTypeExplicit: SetExplicitItems(Items); break;
		case SdfListOpTypeAdded: Added = Items; break;
		case SdfListOpTypeDeleted: Deleted = Items; break;
		case SdfListOpTypeOrdered: Ordered = Items; break;
		case SdfListOpTypePrepended: Prepended = Items; break;
		case SdfListOpTypeAppended: Appended = Items; break;
		}
	}
	void SetPrependedItems(const ItemVector& Items) { SetItems(Items, SdfListOpTypePrepended); }
	void SetAppendedItems(const ItemVector& Items) { SetItems(Items, SdfListOpTypeAppended); }
	void SetDeletedItems(const ItemVector& Items) { SetItems(Items, SdfListOpTypeDeleted); }
	void SetAddedItems(const ItemVector& Items) { SetItems(Items, SdfListOpTypeAdded); }
	void SetOrderedItems(const ItemVector& Items) { SetItems(Items, SdfListOpTypeOrdered); }

	/** Applies this edit to the list that weaker opinions made. */
	void ApplyOperations(ItemVector* Items) const
	{
		if (bExplicit)
		{
			*Items = Explicit;
			return;
		}
		auto Remove = [Items](const T& Item)
		{
			/* std::remove only shifts the kept items forward and returns their new end; the erase
			   is what shortens the vector. Every equal item goes, not just the first. */
			Items->erase(std::remove(Items->begin(), Items->end(), Item), Items->end());
		};
		auto Contains = [Items](const T& Item)
		{
			return std::find(Items->begin(), Items->end(), Item) != Items->end();
		};
		/* Deletion comes first, so an item that is both deleted and appended by the same op is
		   still present at the end. */
		for (const T& Item : Deleted)
		{
			Remove(Item);
		}
		/* An added item that is already in the list keeps its place, whereas prepending or
		   appending it would move it. */
		for (const T& Item : Added)
		{
			if (!Contains(Item))
			{
				Items->push_back(Item);
			}
		}
		/* Each item is inserted at the front, so the walk runs backwards to keep the authored
		   order. Prepending [a, b] to [c, b] gives [b, c] after the first step and [a, b, c] after
		   the second. */
		for (auto It = Prepended.rbegin(); It != Prepended.rend(); ++It)
		{
			Remove(*It);
			Items->insert(Items->begin(), *It);
		}
		for (const T& Item : Appended)
		{
			/* Removing first turns the append into a move, so the item occurs once. Appending [a]
			   to [a, b] gives [b, a]. */
			Remove(Item);
			Items->push_back(Item);
		}
		/* Reordering runs last so that it sees the items added above. It never brings in new ones:
		   ordering [a, b, c] by [c, x, a] gives [c, a, b], with x skipped because the list lacks
		   it. */
		if (!Ordered.empty())
		{
			ItemVector Result;
			for (const T& Item : Ordered)
			{
				if (Contains(Item) && std::find(Result.begin(), Result.end(), Item) == Result.end())
				{
					Result.push_back(Item);
				}
			}
			/* Items that the order does not mention follow in their current sequence. The search
			   in Result also drops repeated items, which the incoming list may hold. */
			for (const T& Item : *Items)
			{
				if (std::find(Result.begin(), Result.end(), Item) == Result.end())
				{
					Result.push_back(Item);
				}
			}
			*Items = std::move(Result);
		}
	}

	/* Compares what was authored, not the effect: adding and appending the same item to an empty
	   list give equal results, yet the two ops differ. */
	bool operator==(const SdfListOp& Other) const
	{
		return bExplicit == Other.bExplicit && Explicit == Other.Explicit && Added == Other.Added &&
			Prepended == Other.Prepended && Appended == Other.Appended && Deleted == Other.Deleted &&
			Ordered == Other.Ordered;
	}
	bool operator!=(const SdfListOp& Other) const { return !(*this == Other); }

private:
	bool bExplicit = false;
	ItemVector Explicit;
	ItemVector Added;
	ItemVector Prepended;
	ItemVector Appended;
	ItemVector Deleted;
	ItemVector Ordered;
};

using SdfTokenListOp = SdfListOp<TfToken>;
using SdfStringListOp = SdfListOp<std::string>;
using SdfPathListOp = SdfListOp<SdfPath>;
using SdfReferenceListOp = SdfListOp<SdfReference>;
using SdfPayloadListOp = SdfListOp<SdfPayload>;
using SdfIntListOp = SdfListOp<int>;
using SdfInt64ListOp = SdfListOp<int64_t>;
using SdfUIntListOp = SdfListOp<unsigned int>;
using SdfUInt64ListOp = SdfListOp<uint64_t>;

VT_TYPE_NAME(SdfTokenListOp, "SdfTokenListOp")
VT_TYPE_NAME(SdfStringListOp, "SdfStringListOp")
VT_TYPE_NAME(SdfPathListOp, "SdfPathListOp")
VT_TYPE_NAME(SdfReferenceListOp, "SdfReferenceListOp")
VT_TYPE_NAME(SdfPayloadListOp, "SdfPayloadListOp")
VT_TYPE_NAME(SdfIntListOp, "SdfIntListOp")
VT_TYPE_NAME(SdfInt64ListOp, "SdfInt64ListOp")
VT_TYPE_NAME(SdfUIntListOp, "SdfUIntListOp")
VT_TYPE_NAME(SdfUInt64ListOp, "SdfUInt64ListOp")

PXR_NAMESPACE_CLOSE_SCOPE
