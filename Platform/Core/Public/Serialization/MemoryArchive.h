// FMemoryArchive: the shared base of the archives that read from and write to a byte array.
#pragma once

#include "Serialization/Archive.h"

class FMemoryArchive : public FArchive
{
public:
	int64 Tell() override { return Offset; }
	void Seek(int64 InPos) override { Offset = InPos; }

protected:
	int64 Offset = 0;
};
