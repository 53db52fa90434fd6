// ISlateMetaData: extra data a widget carries for tools and tests, found by its type.
#pragma once

#include "CoreMinimal.h"

class ISlateMetaData
{
public:
	virtual ~ISlateMetaData() = default;
	/** Whether this entry is of the named meta data type or derives from it. */
	virtual bool IsOfTypeImpl(const FName& Type) const { return false; }

	template <typename MetaDataType>
	bool IsOfType() const { return IsOfTypeImpl(MetaDataType::GetTypeId()); }
};

/** Gives a meta data type its type id and type test. */
#define SLATE_METADATA_TYPE(TYPE, BASE) \
	static const FName& GetTypeId() { static const FName Type(TEXT(#TYPE)); return Type; } \
	virtual bool IsOfTypeImpl(const FName& Type) const override { return GetTypeId() == Type || BASE::IsOfTypeImpl(Type); }
