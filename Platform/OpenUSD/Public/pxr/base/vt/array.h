/*
 * Keeps its elements in a reference-counted vector that copies of the array share. Const access
 * reads that vector directly, while non-const access goes through Mutable(), which first gives
 * this array a vector of its own if others share it. A null pointer stands for an array with no
 * elements, so default construction allocates nothing.
 */
#pragma once

#include "pxr/pxr.h"

#include <initializer_list>
#include <memory>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * An array of values shared between copies until one of them is changed (copy on write), so
 * reading a large attribute never copies its elements.
 */
template <class T>
class VtArray
{
public:
	using value_type = T;
	using Storage = std::vector<T>;
	using const_iterator = typename Storage::const_iterator;
	using iterator = typename Storage::iterator;
	using reference = typename Storage::reference;
	using const_reference = typename Storage::const_reference;

	VtArray() = default;
	explicit VtArray(size_t Count) : Data(std::make_shared<Storage>(Count)) {}
	VtArray(size_t Count, const T& Value) : Data(std::make_shared<Storage>(Count, Value)) {}
	VtArray(std::initializer_list<T> Values) : Data(std::make_shared<Storage>(Values)) {}
	explicit VtArray(Storage&& Values) : Data(std::make_shared<Storage>(std::move(Values))) {}
	/* Two ints also select this constructor, as an exact match; std::vector then reads them as a
	   count and a value, so VtArray<int>(3, 7) holds three 7s. */
	template <class It>
	VtArray(It First, It Last) : Data(std::make_shared<Storage>(First, Last)) {}

	size_t size() const { return Data ? Data->size() : 0; }
	bool empty() const { return size() == 0; }
	const_iterator begin() const { return Data ? Data->cbegin() : Empty().cbegin(); }
	const_iterator end() const { return Data ? Data->cend() : Empty().cend(); }
	const_iterator cbegin() const { return begin(); }
	const_iterator cend() const { return end(); }
	/* Needs an index below size(); an array without storage has nothing to dereference. */
	const_reference operator[](size_t Index) const { return (*Data)[Index]; }
	const_reference front() const { return Data->front(); }
	const_reference back() const { return Data->back(); }
	const T* cdata() const { return Data ? Data->data() : nullptr; }
	const T* data() const { return cdata(); }
	const Storage& AsVector() const { return Data ? *Data : Empty(); }

	/* On a non-const array even a read-only loop lands here and copies shared storage; use
	   cbegin() or a const reference to avoid that. */
	iterator begin() { return Mutable().begin(); }
	iterator end() { return Mutable().end(); }
	reference operator[](size_t Index) { return Mutable()[Index]; }
	T* data() { return Mutable().data(); }
	void push_back(const T& Value) { Mutable().push_back(Value); }
	void emplace_back(T&& Value) { Mutable().emplace_back(std::move(Value)); }
	void resize(size_t Count) { Mutable().resize(Count); }
	void reserve(size_t Count) { Mutable().reserve(Count); }
	/* Lets go of this array's share only; other copies keep their elements. */
	void clear() { Data.reset(); }
	void assign(size_t Count, const T& Value) { Mutable().assign(Count, Value); }

	bool IsIdentical(const VtArray& Other) const { return Data == Other.Data; }
	/* Shared storage is equal at once, without comparing elements, so even an array of NaNs equals
	   its own copy. */
	bool operator==(const VtArray& Other) const { return Data == Other.Data || AsVector() == Other.AsVector(); }
	bool operator!=(const VtArray& Other) const { return !(*this == Other); }

private:
	static const Storage& Empty()
	{
		static const Storage None;
		return None;
	}
	Storage& Mutable()
	{
		if (!Data)
		{
			Data = std::make_shared<Storage>();
		}
		else if (Data.use_count() > 1)
		{
			Data = std::make_shared<Storage>(*Data);
		}
		return *Data;
	}

	std::shared_ptr<Storage> Data;
};

PXR_NAMESPACE_CLOSE_SCOPE
