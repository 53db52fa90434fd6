/*
 * Answers TLS connections on a loopback port with a certificate made in memory. Start builds the
 * context, binds the socket and launches a thread that runs Serve, which takes one client at a
 * time and counts the handshakes that succeed. The destructor stops that thread before releasing
 * what it uses.
 */
#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
	SSL_CTX* MakeSelfSignedContext()
	{
		EVP_PKEY* Key = EVP_EC_gen("P-256");
		X509* Certificate = X509_new();
		if (!Key || !Certificate) { return nullptr; }
		ASN1_INTEGER_set(X509_get_serialNumber(Certificate), 1);
		// Valid from an hour ago to an hour ahead, so a client cannot refuse it for its dates.
		X509_gmtime_adj(X509_getm_notBefore(Certificate), -3600);
		X509_gmtime_adj(X509_getm_notAfter(Certificate), 3600);
		X509_set_pubkey(Certificate, Key);
		X509_NAME* Name = X509_get_subject_name(Certificate);
		X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
		// Issuer equal to subject, signed with its own key, is what makes the certificate
		// self-signed.
		X509_set_issuer_name(Certificate, Name);
		X509_sign(Certificate, Key, EVP_sha256());
		SSL_CTX* Context = SSL_CTX_new(TLS_server_method());
		if (Context)
		{
			SSL_CTX_use_certificate(Context, Certificate);
			SSL_CTX_use_PrivateKey(Context, Key);
		}
		// The context holds its own references to the certificate and key, so these calls only
		// drop the local ones.
		X509_free(Certificate);
		EVP_PKEY_free(Key);
		return Context;
	}
}

FTlsTestServer::FTlsTestServer() = default;

FTlsTestServer::~FTlsTestServer()
{
	// Serve uses both the socket and the context, so the thread must be joined before either is
	// released.
	bStop = true;
	if (Thread.joinable()) { Thread.join(); }
	if (ListenSocket >= 0) { ::close(ListenSocket); }
	if (Context) { SSL_CTX_free(static_cast<SSL_CTX*>(Context)); }
}

uint16_t FTlsTestServer::Start()
{
	Context = MakeSelfSignedContext();
	if (!Context) { return 0; }
	ListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t Length = sizeof(Address);
	if (ListenSocket < 0 || ::bind(ListenSocket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || ::listen(ListenSocket, 8) != 0 ||
		::getsockname(ListenSocket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
	{
		return 0;
	}
	// The address was bound with port 0, which lets the system choose a free one; getsockname has
	// read the choice back.
	Port = ntohs(Address.sin_port);
	Thread = std::thread([this]() { Serve(); });
	return Port;
}

void FTlsTestServer::Serve()
{
	while (!bStop)
	{
		pollfd Fd = {ListenSocket, POLLIN, 0};
		// The 50 ms limit lets an idle loop look at bStop again; a blocking accept would hold up
		// the join.
		if (::poll(&Fd, 1, 50) <= 0) { continue; }
		const int Socket = ::accept4(ListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
		if (Socket < 0) { continue; }
		SSL* Session = SSL_new(static_cast<SSL_CTX*>(Context));
		SSL_set_fd(Session, Socket);
		if (SSL_accept(Session) == 1)
		{
			Completed.fetch_add(1);
			static const char Answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
			// The minus one leaves out the string's terminating zero, which is not part of the
			// answer.
			SSL_write(Session, Answer, (int)sizeof(Answer) - 1);
			SSL_shutdown(Session);
		}
		SSL_free(Session);
		::close(Socket);
	}
}
