/* Two classes, a category and a plain function that shares a selector's name. */
@interface Foo
{
    int total;
}
+ (id) new;
- (int) bar: (int) a baz: (int) b;
@end

@interface Foo (Cat)
- (int) purr;
@end

@interface Bar
{
    int items;
}
+ (id) new;
- (int) count;
@end

@implementation Foo
+ (id) new
{
    return 0;
}

- (int) bar: (int) a baz: (int) b
{
    total = a + b;
    return total;
}
@end

@implementation Foo (Cat)
- (int) purr
{
    return total * 2;
}
@end

@implementation Bar
+ (id) new
{
    return 0;
}

- (int) count
{
    return items;
}
@end

int count(int n)
{
    return n + 1;
}

int main(void)
{
    return count(0) - 1;
}
