// The address book: vCard files read into people, the permission asked
// before anything is read, and the readers' records for the social forms.

#include "ScreensTestSupport.h"

#include "publisher_sdk/screens/LMAddressBookUtils.h"
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "platform/services/ContactsReader.h"

#include "engine/core/files/TestSupport.h"

using nlohmann::json;

namespace {

const char* kContacts = "BEGIN:VCARD\r\n"
                        "VERSION:3.0\r\n"
                        "N:Marrow;Ilsa;;;\r\n"
                        "EMAIL;TYPE=INTERNET,HOME:ilsa@home.test\r\n"
                        "EMAIL;TYPE=home:ilsa@second.test\r\n"
                        "EMAIL;TYPE=work:ilsa@work.test\r\n"
                        "TEL;TYPE=CELL:+44 1\r\n"
                        " 23\r\n"
                        "END:VCARD\r\n"
                        "BEGIN:VCARD\r\n"
                        "EMAIL:nobody@nameless.test\r\n"
                        "END:VCARD\r\n"
                        "BEGIN:VCARD\r\n"
                        "FN:Dunstan\r\n"
                        "item1.EMAIL;type=pref:dun@example.test\r\n"
                        "TEL;TYPE=home:555\r\n"
                        "END:VCARD\r\n"
                        "BEGIN:VCARD\r\n"
                        "N:Ashgrove;Perrin\r\n"
                        "TEL;TYPE=work:777\r\n"
                        "END:VCARD\r\n";

class AddressBookTest : public ScreensTest {
protected:
    AddressBookTest()
    {
        testsupport::WriteHostFile(ContactsReader::Folder() + "/Contacts.vcf", kContacts);
        ContactsReader::SetPermissionPrompt([this] {
            ++asked_;
            return grant_;
        });
    }
    ~AddressBookTest() override
    {
        ContactsReader::SetPermissionPrompt(nullptr);
        LMAddressBookUtils::SetDeviceCanSendTextForTests(false);
    }
    int asked_ = 0;
    bool grant_ = true;
};

}  // namespace

TEST_F(AddressBookTest, VCardsBecomePeople)
{
    const std::vector<ContactPerson> people = ContactsReader::ParseVCards(kContacts);
    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(people[0].firstName, "Ilsa");
    EXPECT_EQ(people[0].lastName, "Marrow");
    EXPECT_EQ(people[0].recordId, 1);
    ASSERT_EQ(people[0].emails.size(), 3u);
    EXPECT_EQ(people[0].emails[0], (std::pair<std::string, std::string>{"home", "ilsa@home.test"}));
    EXPECT_EQ(people[0].phones[0].second, "+44 123");  // a folded line is joined
    EXPECT_EQ(people[1].firstName, "");
    EXPECT_EQ(people[2].firstName, "Dunstan");
    EXPECT_EQ(people[2].emails[0], (std::pair<std::string, std::string>{"", "dun@example.test"}));

    // Outside input: no card, unterminated cards, lines without ":" and a missing END give what is complete.
    EXPECT_TRUE(ContactsReader::ParseVCards("").empty());
    EXPECT_TRUE(ContactsReader::ParseVCards("N:A;B\nEND:VCARD\n").empty());
    EXPECT_EQ(ContactsReader::ParseVCards("BEGIN:VCARD\nno colon\nN:\\;;\nEND:VCARD\nBEGIN:VCARD\nN:x").size(), 1u);
}

TEST_F(AddressBookTest, NothingIsReadWithoutPermission)
{
    grant_ = false;
    EXPECT_EQ(LMAddressBookUtils::GetEmailAddresses(), json::array());
    EXPECT_EQ(LMAddressBookUtils::GetContacts(15, 4), json::object());
    EXPECT_EQ(asked_, 1);  // asked once; the refusal is kept
    EXPECT_EQ(ContactsReader::Status(), ContactsReader::DENIED);
    // Nobody to ask: the question stays open and nothing is read.
    ContactsReader::ResetAuthorization();
    ContactsReader::SetPermissionPrompt(nullptr);
    EXPECT_EQ(LMAddressBookUtils::GetEmailAddressesNamesAndContactIds(), json::object());
    EXPECT_EQ(ContactsReader::Status(), ContactsReader::NOT_DETERMINED);
}

TEST_F(AddressBookTest, TheReadersRecords)
{
    EXPECT_EQ(LMAddressBookUtils::GetEmailAddresses(), json({"ilsa@home.test", "ilsa@second.test", "ilsa@work.test",
                                                             "nobody@nameless.test", "dun@example.test"}));
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(LMAddressBookUtils::GetEmailAddressesNamesAndContactIds(), json::parse(R"({
        "ilsa@home.test": {"name": "Ilsa Marrow", "image": "lumeret-contactimage://1"},
        "nobody@nameless.test": {"image": "lumeret-contactimage://2"},
        "dun@example.test": {"name": "Dunstan ", "image": "lumeret-contactimage://3"}})"));

    // E-mail addresses with images: a later value of a label wins; no label, no entry.
    EXPECT_EQ(LMAddressBookUtils::GetContacts(2 | 8, 4), json::parse(R"({
        "0": {"name": "Ilsa Marrow", "image": "lumeret-contactimage://1",
              "emaildict": {"home": "ilsa@second.test", "work": "ilsa@work.test"}}})"));
    // Phones only where text messages can be sent.
    EXPECT_EQ(LMAddressBookUtils::GetContacts(4, 4), json::object());
    LMAddressBookUtils::SetDeviceCanSendTextForTests(true);
    EXPECT_EQ(LMAddressBookUtils::GetContacts(4, 4), json::parse(R"({
        "0": {"name": "Ilsa Marrow", "phonedict": {"cell": "+44 123"}},
        "2": {"name": "Dunstan ", "phonedict": {"home": "555"}},
        "3": {"name": "Perrin Ashgrove", "phonedict": {"work": "777"}}})"));
}

// A contact's image source draws the person's photo from the device's
// contacts folder; a record without a person or a photo, a source that is
// no plain record number, or a refused permission keeps the placeholder.
TEST_F(AddressBookTest, ContactImagesDrawThePersonsPhotoOrThePlaceholder)
{
    const char* skin = R"({"items": [{"id": "pic", "type": "image", "themesrc": "images/panel.png",
                                      "x": 10, "y": 10, "w": 40, "h": 40}]})";
    const std::string photos = ContactsReader::Folder() + "/Photos/";
    testsupport::WriteHostFile(photos + "1.png", SolidPng(4, 4, 0xe0e020ff));
    // A photo file of a record the contacts file has no person for.
    testsupport::WriteHostFile(photos + "9.png", SolidPng(4, 4, 0xe0e020ff));
    const Rgb photo{0xe0, 0xe0, 0x20};
    const Rgb placeholder{0x20, 0x40, 0xc0};
    struct Case {
        const char* source;
        bool granted;
        bool showsPhoto;
    };
    const Case cases[] = {
        {"lumeret-contactimage://1", true, true},   {"lumeret-contactimage://4", true, false},
        {"lumeret-contactimage://9", true, false},  {"lumeret-contactimage://1/../1", true, false},
        {"lumeret-contactimage://-1", true, false}, {"lumeret-contactimage://", true, false},
        {"lumeret-contactimage://1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.granted ? " granted" : " refused"));
        ContactsReader::ResetAuthorization();
        grant_ = c.granted;
        ContactsReader::RequestAccess();
        auto view = std::make_shared<LMSkinnedView>(std::make_shared<json>(json{{"type", "row"}, {"pic", c.source}}),
                                                    json::parse(skin), Rect{0, 0, 320, 60}, nullptr, false);
        Layer().Root().AddSubview(view);
        const ViewLayerPicture& picture = Draw();
        EXPECT_EQ(CountNear(picture, 10, 10, 50, 50, photo, 4), c.showsPhoto ? 40 * 40 : 0);
        EXPECT_EQ(CountNear(picture, 10, 10, 50, 50, placeholder, 4), c.showsPhoto ? 0 : 40 * 40);
        view->RemoveFromSuperview();
    }
    // Without a photo file the reader has no bytes for a person either.
    EXPECT_TRUE(ContactsReader::PhotoData(3).empty());
}
