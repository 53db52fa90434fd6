// FTagMetaData: a name a widget carries so that tools and tests can find it.
#pragma once

#include "Types/ISlateMetaData.h"

class FTagMetaData : public ISlateMetaData
{
public:
	SLATE_METADATA_TYPE(FTagMetaData, ISlateMetaData)

	explicit FTagMetaData(FName InTag) : Tag(InTag) {}

	FName Tag;
};
