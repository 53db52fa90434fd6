// The shared records of the Geometry Script libraries: outcomes, and the debug object that
// receives the messages of failed or partial operations.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

enum class EGeometryScriptOutcomePins : uint8
{
	Failure,
	Success
};

enum class EGeometryScriptErrorType : uint8
{
	NoError,
	UnknownError,
	InvalidInputs,
	OperationFailed
};

enum class EGeometryScriptDebugMessageType : uint8
{
	ErrorMessage,
	WarningMessage
};

struct FGeometryScriptDebugMessage
{
	EGeometryScriptDebugMessageType MessageType = EGeometryScriptDebugMessageType::ErrorMessage;
	EGeometryScriptErrorType ErrorType = EGeometryScriptErrorType::NoError;
	FText Message;
};

/** Collects what the library functions report; functions given none stay silent. */
UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptDebug : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptDebug, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	UGeometryScriptDebug() = default;
	explicit UGeometryScriptDebug(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	void Append(const FGeometryScriptDebugMessage& Message) { Messages.Add(Message); }
	bool HasErrors() const;
	/** The text of the first error, empty when there is none. */
	FString FirstErrorText() const;

	TArray<FGeometryScriptDebugMessage> Messages;
};

namespace UE::Geometry
{
	GEOMETRYSCRIPTINGCORE_API void AppendError(UGeometryScriptDebug* Debug, EGeometryScriptErrorType ErrorType, const FText& Message);
	GEOMETRYSCRIPTINGCORE_API void AppendWarning(UGeometryScriptDebug* Debug, EGeometryScriptErrorType ErrorType, const FText& Message);
}
