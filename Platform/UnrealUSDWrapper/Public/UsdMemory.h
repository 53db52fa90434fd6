// FUsdMemoryManager: the switch that makes the USD library allocate from its own allocator. Here
// it is a per-thread count of open scopes: code that creates, reads or destroys USD objects opens
// one, and tests check that every scope a call opened it also closed.
#pragma once

#include "CoreMinimal.h"

enum class EUsdActiveAllocator : uint8
{
	/** The allocator the USD library was built with. */
	System,
	/** The engine's own allocator. */
	Unreal,
};

class UNREALUSDWRAPPER_API FUsdMemoryManager
{
public:
	/** Opens a scope on this thread; scopes nest. */
	static bool ActivateAllocator(EUsdActiveAllocator Allocator = EUsdActiveAllocator::System);
	/** Closes this thread's innermost scope; false (and nothing changes) when none is open. */
	static bool DeactivateAllocator(EUsdActiveAllocator Allocator = EUsdActiveAllocator::System);
	/** Whether this thread has a scope open. */
	static bool IsAllocatorActive();
};

/** Opens a USD allocator scope for its lifetime. */
class FScopedUsdAllocs
{
public:
	FScopedUsdAllocs() { FUsdMemoryManager::ActivateAllocator(EUsdActiveAllocator::System); }
	~FScopedUsdAllocs() { FUsdMemoryManager::DeactivateAllocator(EUsdActiveAllocator::System); }
	FScopedUsdAllocs(const FScopedUsdAllocs&) = delete;
	FScopedUsdAllocs& operator=(const FScopedUsdAllocs&) = delete;
};
