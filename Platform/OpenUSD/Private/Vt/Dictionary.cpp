/*
 * Reads, writes and merges nested dictionaries. A key path is split at the delimiters, and each
 * key but the last must lead to another dictionary. Reading follows pointers without copying,
 * whereas writing copies each nested level, changes the copy and stores it back.
 */
#include "pxr/base/vt/dictionary.h"

#include <cstring>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	std::vector<std::string> SplitKeyPath(const std::string& KeyPath, const char* Delimiters)
	{
		std::vector<std::string> Keys;
		std::string Current;
		for (char C : KeyPath)
		{
			// strchr also finds the terminating zero, so a zero byte in the key is ruled out here.
			// Empty pieces are kept: "a::b" gives "a", "" and "b".
			if (std::strchr(Delimiters, C) && C != '\0')
			{
				Keys.push_back(Current);
				Current.clear();
			}
			else
			{
				Current += C;
			}
		}
		Keys.push_back(Current);
		return Keys;
	}
}

const VtValue* VtDictionary::GetValueAtPath(const std::string& KeyPath, const char* Delimiters) const
{
	const std::vector<std::string> Keys = SplitKeyPath(KeyPath, Delimiters ? Delimiters : ":");
	const VtDictionary* Current = this;
	for (size_t Index = 0; Index < Keys.size(); ++Index)
	{
		const auto Found = Current->find(Keys[Index]);
		if (Found == Current->end())
		{
			return nullptr;
		}
		if (Index + 1 == Keys.size())
		{
			// Points into this dictionary, so changing the entry can invalidate it.
			return &Found->second;
		}
		if (!Found->second.IsHolding<VtDictionary>())
		{
			return nullptr;
		}
		Current = &Found->second.UncheckedGet<VtDictionary>();
	}
	return nullptr;
}

void VtDictionary::SetValueAtPath(const std::string& KeyPath, const VtValue& Value, const char* Delimiters)
{
	const std::vector<std::string> Keys = SplitKeyPath(KeyPath, Delimiters ? Delimiters : ":");
	if (Keys.size() == 1)
	{
		Items[Keys[0]] = Value;
		return;
	}
	// A missing or non-dictionary value starts as an empty dictionary, so an old plain value is
	// replaced.
	VtDictionary Nested = Items[Keys[0]].GetWithDefault<VtDictionary>();
	std::string Rest;
	for (size_t Index = 1; Index < Keys.size(); ++Index)
	{
		Rest += (Index > 1 ? std::string(1, Delimiters[0]) : std::string()) + Keys[Index];
	}
	Nested.SetValueAtPath(Rest, Value, Delimiters);
	Items[Keys[0]] = VtValue(std::move(Nested));
}

VtDictionary VtDictionaryOverRecursive(const VtDictionary& Strong, const VtDictionary& Weak)
{
	VtDictionary Out = Weak;
	for (const auto& [Key, Value] : Strong)
	{
		const auto Found = Out.find(Key);
		if (Found != Out.end() && Found->second.IsHolding<VtDictionary>() && Value.IsHolding<VtDictionary>())
		{
			// Strong {a: {x: 1}} over weak {a: {x: 2, y: 3}} gives {a: {x: 1, y: 3}}.
			Found->second = VtValue(
				VtDictionaryOverRecursive(Value.UncheckedGet<VtDictionary>(), Found->second.UncheckedGet<VtDictionary>()));
		}
		else
		{
			Out[Key] = Value;
		}
	}
	return Out;
}

PXR_NAMESPACE_CLOSE_SCOPE
