/*
 * Passes messages of the geometry functions to a debug object and answers whether an error is
 * among them and what the first one says. Warnings go the same way but are passed over by both
 * queries.
 */
#include "GeometryScript/GeometryScriptTypes.h"

#include "Modules/ModuleManager.h"

IMPLEMENT_CLASS(UGeometryScriptDebug)
IMPLEMENT_MODULE(FDefaultModuleImpl, GeometryScriptingCore)

bool UGeometryScriptDebug::HasErrors() const
{
	for (const FGeometryScriptDebugMessage& Message : Messages)
	{
		if (Message.MessageType == EGeometryScriptDebugMessageType::ErrorMessage) { return true; }
	}
	return false;
}

FString UGeometryScriptDebug::FirstErrorText() const
{
	for (const FGeometryScriptDebugMessage& Message : Messages)
	{
		if (Message.MessageType == EGeometryScriptDebugMessageType::ErrorMessage) { return Message.Message.ToString(); }
	}
	return FString();
}

namespace UE::Geometry
{
	void AppendError(UGeometryScriptDebug* Debug, EGeometryScriptErrorType ErrorType, const FText& Message)
	{
		// Callers may pass no debug object; the message is then dropped.
		if (Debug) { Debug->Append({EGeometryScriptDebugMessageType::ErrorMessage, ErrorType, Message}); }
	}

	void AppendWarning(UGeometryScriptDebug* Debug, EGeometryScriptErrorType ErrorType, const FText& Message)
	{
		if (Debug) { Debug->Append({EGeometryScriptDebugMessageType::WarningMessage, ErrorType, Message}); }
	}
}
