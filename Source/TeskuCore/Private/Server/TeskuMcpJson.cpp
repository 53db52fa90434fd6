/*
 * Reads the members of a JSON-RPC request and builds the objects a reply is made of. The readers
 * turn a missing or mistyped member into a usable value, so their callers need no checks of their
 * own. A tool's answer is wrapped twice: ToolResult or ToolText makes the tool object, then
 * RpcResult sets it under "result" beside the request's id. A fault of the protocol goes through
 * RpcError instead, so a reply carries either "result" or "error". No state is kept between calls.
 */
#include "Server/TeskuMcpJson.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace UE::Tesku::Mcp
{
	TSharedPtr<FJsonValue> RequestId(const TSharedPtr<FJsonObject>& Request)
	{
		const TSharedPtr<FJsonValue> Id = Request.IsValid() ? Request->TryGetField(TEXT("id")) : nullptr;
		if (!Id.IsValid()) { return MakeShared<FJsonValueNull>(); }
		// A number is written back from its own text, not from a double: "1.50" stays "1.50" and
		// 12345678901234567890 stays whole, so the client matches the reply to its request.
		if (Id->Type == EJson::Number)
		{
			FString Text;
			if (Id->TryGetString(Text) && !Text.IsEmpty()) { return MakeShared<FJsonValueNumberString>(Text); }
		}
		return Id;
	}

	FString StringMember(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name, const FString& Default)
	{
		FString Text;
		// The type is tested first because TryGetStringField alone also converts numbers and
		// booleans to text: {"method": 5} gives Default here, not "5". An empty string counts as
		// present and is returned as it is.
		if (Object.IsValid() && Object->HasTypedField<EJson::String>(Name) && Object->TryGetStringField(Name, Text)) { return Text; }
		return Default;
	}

	TSharedPtr<FJsonObject> ObjectMember(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		TSharedPtr<FJsonObject> Member;
		// The member found is the request's own object, not a copy, so a change made to it would
		// show in the request too.
		if (Object.IsValid() && Object->TryGetObjectField(Name, Member) && Member.IsValid()) { return Member; }
		return MakeShared<FJsonObject>();
	}

	TSharedPtr<FJsonObject> RpcResult(const TSharedPtr<FJsonValue>& Id, const TSharedPtr<FJsonObject>& Result)
	{
		TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetStringField(TEXT("jsonrpc"), TEXT("2.0"));
		// A null pointer is written as JSON null, so the reply has an "id" member in every case.
		Reply->SetField(TEXT("id"), Id.IsValid() ? Id : MakeShared<FJsonValueNull>());
		Reply->SetObjectField(TEXT("result"), Result.IsValid() ? Result : MakeShared<FJsonObject>());
		return Reply;
	}

	TSharedPtr<FJsonObject> RpcError(const TSharedPtr<FJsonValue>& Id, int32 Code, const FString& Message)
	{
		TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetNumberField(TEXT("code"), Code);
		Error->SetStringField(TEXT("message"), Message);
		TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetStringField(TEXT("jsonrpc"), TEXT("2.0"));
		Reply->SetField(TEXT("id"), Id.IsValid() ? Id : MakeShared<FJsonValueNull>());
		Reply->SetObjectField(TEXT("error"), Error);
		return Reply;
	}

	TSharedPtr<FJsonObject> ToolResult(const TSharedPtr<FJsonObject>& Body, bool bIsError)
	{
		TSharedPtr<FJsonObject> Shown = Body.IsValid() ? Body : MakeShared<FJsonObject>();
		TArray<TSharedPtr<FJsonValue>> Content;

		TSharedPtr<FJsonObject> Result;
		TSharedPtr<FJsonObject> Image;
		// Only a body of the form {"result": {"_image": {...}}} with bIsError false is taken
		// apart. In every other case the body is shown as it came.
		if (!bIsError && Shown->TryGetObjectField(TEXT("result"), Result) && Result.IsValid()
			&& Result->TryGetObjectField(TEXT("_image"), Image) && Image.IsValid())
		{
			FString Data;
			Image->TryGetStringField(TEXT("base64"), Data);
			FString Mime = TEXT("image/png");
			// A missing "mime" leaves the variable untouched, so the block then says image/png.
			Image->TryGetStringField(TEXT("mime"), Mime);
			TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
			Block->SetStringField(TEXT("type"), TEXT("image"));
			Block->SetStringField(TEXT("data"), Data);
			Block->SetStringField(TEXT("mimeType"), Mime);
			Content.Add(MakeShared<FJsonValueObject>(Block));

			// The picture travels once, as the image block; the text and the structured content
			// carry the rest of the result.
			TSharedPtr<FJsonObject> Rest = MakeShared<FJsonObject>();
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Result->Values)
			{
				if (!Field.Key.Equals(TEXT("_image"), ESearchCase::IgnoreCase)) { Rest->SetField(Field.Key, Field.Value); }
			}
			// A new object is built so that Body, which the caller still holds, keeps its
			// "_image". Of the top-level members only "ok" and "result" are written: {"ok": true,
			// "result": {"_image": {...}, "width": 640}} is shown as {"ok": true, "result":
			// {"width": 640}}.
			Shown = MakeShared<FJsonObject>();
			Shown->SetBoolField(TEXT("ok"), true);
			Shown->SetObjectField(TEXT("result"), Rest);
		}

		TSharedPtr<FJsonObject> Text = MakeShared<FJsonObject>();
		Text->SetStringField(TEXT("type"), TEXT("text"));
		Text->SetStringField(TEXT("text"), PrettyText(Shown));
		Content.Add(MakeShared<FJsonValueObject>(Text));

		TSharedPtr<FJsonObject> Tool = MakeShared<FJsonObject>();
		Tool->SetArrayField(TEXT("content"), Content);
		Tool->SetObjectField(TEXT("structuredContent"), Shown);
		Tool->SetBoolField(TEXT("isError"), bIsError);
		return Tool;
	}

	// Meant for a plain message with no envelope behind it, hence no "structuredContent" member.
	TSharedPtr<FJsonObject> ToolText(const FString& Text, bool bIsError)
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), Text);
		TSharedPtr<FJsonObject> Tool = MakeShared<FJsonObject>();
		Tool->SetArrayField(TEXT("content"), TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueObject>(Block)});
		Tool->SetBoolField(TEXT("isError"), bIsError);
		return Tool;
	}

	FString PrettyText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		const TSharedRef<FJsonObject> Source = Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>();
		// Serialize closes the writer when it is done; Text is complete only after that.
		FJsonSerializer::Serialize(Source, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}
}
