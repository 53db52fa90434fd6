// An archive that only counts the bytes a serialiser would write: the size of a stream without
// making it.
#pragma once

#include "Serialization/Archive.h"

namespace UE::CoreUObject::Private
{
	/** Counts what is written into it and keeps nothing. */
	class FCountingArchive final : public FArchive
	{
	public:
		FCountingArchive() { SetIsSaving(true); SetIsPersistent(true); }
		void Serialize(void*, int64 Length) override { Count += Length > 0 ? Length : 0; }
		int64 Tell() override { return Count; }
		int64 TotalSize() override { return Count; }
		int64 Count = 0;
	};
}
