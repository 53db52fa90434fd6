// ON_SCOPE_EXIT { ... }; runs the block when the enclosing scope ends, however it ends.
#pragma once

#include "HAL/Platform.h"
#include "Templates/UnrealTemplate.h"

namespace ScopeExitSupport
{
	template <typename FuncType>
	class TScopeGuard
	{
	public:
		explicit TScopeGuard(FuncType&& InFunc) : Func(MoveTemp(InFunc)) {}
		// Disarms the source after taking its block, so the block runs only once, from the guard
		// that received it.
		TScopeGuard(TScopeGuard&& Other) : Func(MoveTemp(Other.Func)), bActive(Other.bActive) { Other.bActive = false; }
		TScopeGuard(const TScopeGuard&) = delete;
		TScopeGuard& operator=(const TScopeGuard&) = delete;
		~TScopeGuard() { if (bActive) { Func(); } }

	private:
		FuncType Func;
		bool bActive = true;
	};

	struct FScopeGuardSyntaxSupport
	{
		template <typename FuncType>
		TScopeGuard<FuncType> operator+(FuncType&& InFunc) { return TScopeGuard<FuncType>(Forward<FuncType>(InFunc)); }
	};
}

#define UE_PRIVATE_SCOPE_EXIT_JOIN(A, B) UE_PRIVATE_SCOPE_EXIT_JOIN_INNER(A, B)
#define UE_PRIVATE_SCOPE_EXIT_JOIN_INNER(A, B) A##B
// Ends at the lambda's parameter list, so the braces that follow become its body and need a
// closing semicolon. Locals are captured by reference and read at scope exit.
#define ON_SCOPE_EXIT const auto UE_PRIVATE_SCOPE_EXIT_JOIN(ScopeGuard_, __LINE__) = ::ScopeExitSupport::FScopeGuardSyntaxSupport() + [&]()
