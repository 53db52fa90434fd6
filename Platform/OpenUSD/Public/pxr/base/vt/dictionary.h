#pragma once

#include "pxr/base/vt/value.h"

#include <map>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** A map of names to values, sorted by name; dictionaries nest through values that hold one. */
class VtDictionary
{
public:
	using Map = std::map<std::string, VtValue>;
	using iterator = Map::iterator;
	using const_iterator = Map::const_iterator;
	using value_type = Map::value_type;

	VtDictionary() = default;
	VtDictionary(std::initializer_list<value_type> Items) : Items(Items) {}

	size_t size() const { return Items.size(); }
	bool empty() const { return Items.empty(); }
	iterator begin() { return Items.begin(); }
	iterator end() { return Items.end(); }
	const_iterator begin() const { return Items.begin(); }
	const_iterator end() const { return Items.end(); }
	iterator find(const std::string& Key) { return Items.find(Key); }
	const_iterator find(const std::string& Key) const { return Items.find(Key); }
	size_t count(const std::string& Key) const { return Items.count(Key); }
	VtValue& operator[](const std::string& Key) { return Items[Key]; }
	std::pair<iterator, bool> insert(const value_type& Item) { return Items.insert(Item); }
	size_t erase(const std::string& Key) { return Items.erase(Key); }
	void clear() { Items.clear(); }

	/**
	 * The value at a key path such as "quorvane:enrichment": each key but the last names a nested
	 * dictionary. Null when any step is missing or not a dictionary.
	 */
	USD_API const VtValue* GetValueAtPath(const std::string& KeyPath, const char* Delimiters = ":") const;
	/** Sets the value at a key path, making the nested dictionaries on the way. */
	USD_API void SetValueAtPath(const std::string& KeyPath, const VtValue& Value, const char* Delimiters = ":");

	bool operator==(const VtDictionary& Other) const { return Items == Other.Items; }
	bool operator!=(const VtDictionary& Other) const { return !(*this == Other); }

private:
	Map Items;
};

/** Strong's entries over weak's; nested dictionaries are merged key by key. */
USD_API VtDictionary VtDictionaryOverRecursive(const VtDictionary& Strong, const VtDictionary& Weak);

PXR_NAMESPACE_CLOSE_SCOPE
