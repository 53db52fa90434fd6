#pragma once

#include "pxr/pxr.h"

#include <cstddef>
#include <memory>

PXR_NAMESPACE_OPEN_SCOPE

/** The bytes of one opened asset (a file or a package entry), held in memory. */
class ArAsset
{
public:
	virtual ~ArAsset() = default;
	virtual size_t GetSize() const = 0;
	/** All GetSize() bytes; the buffer stays valid while the pointer is held. */
	virtual std::shared_ptr<const char> GetBuffer() const = 0;
	/** Copies up to Count bytes from Offset; returns how many were copied. */
	virtual size_t Read(void* Buffer, size_t Count, size_t Offset) const = 0;
};

PXR_NAMESPACE_CLOSE_SCOPE
