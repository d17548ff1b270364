/* Structures laid out as other languages' run-times lay out theirs. */
typedef unsigned char uint8;

struct dynamic_array {
    int length;
    int *ptr;
};

struct go_string {
    uint8 *__data;
    int __length;
};

int elements[8] = {1, 2, 3, 4, 5, 6, 7, 8};
/* Only the first 3 of the eight elements belong to this array. */
struct dynamic_array numbers = {3, elements};
/* Empty, though its pointer is not null. */
struct dynamic_array no_numbers = {0, elements};
struct dynamic_array negative_length = {-7, elements};
/* The length goes far beyond the eight elements that exist, so reading that many would leave the
   array. */
struct dynamic_array wild = {1000000000, elements};

struct go_string text = {(uint8 *)"abc", 3};
struct go_string bad_text = {(uint8 *)"abc", -1};

int main(void)
{
    return numbers.length + text.__length;
}
