/*
 * Registers UCommandlet and sets its default run flags; only LogToConsole starts off.
 */
#include "Commandlets/Commandlet.h"

#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UCommandlet)

UCommandlet::UCommandlet()
	: IsServer(true), IsClient(true), IsEditor(true), LogToConsole(false), ShowErrorCount(true)
{
}
