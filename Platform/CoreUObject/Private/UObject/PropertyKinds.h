// What a property is, by its dynamic type, decided once per type: a cast across libraries compares
// type names, and walks over objects ask it of every property of every object.
#pragma once

#include <typeinfo>
#include "CoreMinimal.h"

class FProperty;

namespace UE::CoreUObject::Private
{
	/** Classify's answer for the property's dynamic type, kept per thread (no lock) and per Classify. */
	template <typename EKind, EKind (*Classify)(const FProperty*)>
	EKind CachedPropertyKind(const FProperty* Property)
	{
		struct FEntry
		{
			const std::type_info* Type;
			EKind Kind;
		};
		thread_local TArray<FEntry> Known;
		const std::type_info* Type = &typeid(*Property);
		for (const FEntry& Entry : Known)
		{
			if (Entry.Type == Type) { return Entry.Kind; }
		}
		const EKind Kind = Classify(Property);
		Known.Add({Type, Kind});
		return Kind;
	}
}
