/*
 * Keeps the current call's scope in a per-thread variable: the constructor sets it and the
 * destructor puts the previous one back, so nested scopes must end in reverse order.
 */
#include "Commands/TeskuCallScope.h"

namespace Tesku::Private::CallScope
{
	thread_local ETeskuScope ThreadScope = ETeskuScope::Local;
}

ETeskuScope FTeskuCallScope::Current()
{
	return Tesku::Private::CallScope::ThreadScope;
}

FTeskuCallScope::FTeskuCallScope(ETeskuScope Scope)
	: Previous(Tesku::Private::CallScope::ThreadScope)
{
	Tesku::Private::CallScope::ThreadScope = Scope;
}

FTeskuCallScope::~FTeskuCallScope()
{
	Tesku::Private::CallScope::ThreadScope = Previous;
}
